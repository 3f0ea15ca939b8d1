// The ground of the pack command suites: sources in a temporary folder, what an archive
// holds, and the check that a failing list leaves the archive of the entries before it.
#pragma once

#include "app/archive_commands.h"
#include "platform/paths.h"
#include "support/test_support.h"
#include "zip/zip_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<zip::TZipHeader> HeadersIn(const std::string& archivePath, std::vector<std::string>* names = nullptr)
{
    zip::TZipFile zip;
    zip.Open(archivePath, zip::zmRead);
    if (names != nullptr)
        *names = zip.FileNames();
    return zip.FileInfos();
}

inline std::vector<std::string> NamesIn(const std::string& archivePath)
{
    std::vector<std::string> names;
    HeadersIn(archivePath, &names);
    return names;
}

// The names in a folder, to show that no temporary file was left behind.
inline std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(PathOf(folder)))
        names.push_back(Utf8Of(item.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

struct TPackFailureCase {
    const char* Situation;
    std::string ListText; // "$/" stands for the temporary folder
    std::vector<std::string> KeptEntries;
    std::string Message; // "$/" stands for the temporary folder
};

// Names the case in test output.
[[maybe_unused]] inline void PrintTo(const TPackFailureCase& c, std::ostream* os)
{
    *os << c.Situation;
}

class PackCommand : public ::testing::Test {
protected:
    std::string File(const std::string& name, const std::string& text)
    {
        const std::string path = Dir / name;
        std::filesystem::create_directories(PathOf(path).parent_path());
        WriteFileText(path, text);
        return path;
    }

    // "$" becomes the temporary folder, and the '/' of the case's paths the host's separator.
    std::string InDir(std::string text) const
    {
        std::replace(text.begin(), text.end(), '/', platform::PATH_DELIMITER);
        for (std::size_t at; (at = text.find('$')) != std::string::npos;)
            text.replace(at, 1, Utf8Of(Dir.Path()));
        return text;
    }

    // Packs the case's list over an older file: the pack fails with the case's message and
    // the archive holds the entries before the failing line. Nothing but the sources, the
    // archive and the given other names is left in the folder.
    void ExpectPackStopsAtTheFailure(const TPackFailureCase& c, std::vector<std::string> otherNames)
    {
        File("one.txt", "1");
        File("two.txt", "2");
        const std::string archive = Dir / "out.zip";
        WriteFileText(archive, "an older file, replaced by the earlier entries");
        EXPECT_EQ(ErrorOf([&] { app::PackFiles(archive, app::SplitSourceLines(InDir(c.ListText))); }),
                  InDir(c.Message));
        EXPECT_EQ(NamesIn(archive), c.KeptEntries);
        otherNames.insert(otherNames.end(), {"one.txt", "out.zip", "two.txt"});
        std::sort(otherNames.begin(), otherNames.end());
        EXPECT_EQ(FolderNames(Utf8Of(Dir.Path())), otherNames);
    }

    TTempDir Dir;
};

} // namespace testing_support
