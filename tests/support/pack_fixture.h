// The ground of the pack command suites: sources in a temporary folder, what an archive
// holds, and the check that a failing list changes nothing at the destination.
#pragma once

#include "commands/archive_commands.h"
#include "platform/host_fixtures.h"
#include "platform/paths.h"
#include "support/test_support.h"
#include "zip/archive/zip_file.h"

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
    std::string ListText; // "$/" stands for the temporary folder, "@device" for a device
    std::string Message;  // the same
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

    // "@device" becomes a path the host opens as a device (platform/host_fixtures.h), "$"
    // the temporary folder, and the '/' of the case's paths the host's separator.
    std::string InDir(std::string text) const
    {
        const std::string device = "@device";
        for (std::size_t at; (at = text.find(device)) != std::string::npos;)
            text.replace(at, device.size(), platform::fixtures::DevicePathIn(Utf8Of(Dir.Path())));
        std::replace(text.begin(), text.end(), '/', platform::PATH_DELIMITER);
        for (std::size_t at; (at = text.find('$')) != std::string::npos;)
            text.replace(at, 1, Utf8Of(Dir.Path()));
        return text;
    }

    // Packs the case's list twice, over an older file and where no file is: the pack fails
    // with the case's message and leaves the older file byte for byte, or no file. Nothing
    // but the sources, the archive and the given other names is left in the folder.
    void ExpectPackFailsChangingNothing(const TPackFailureCase& c, std::vector<std::string> otherNames)
    {
        File("one.txt", "1");
        File("two.txt", "2");
        const std::string archive = Dir / "out.zip";
        const auto pack = [&] { commands::PackFiles(archive, commands::SplitSourceLines(InDir(c.ListText))); };
        EXPECT_EQ(ErrorOf(pack), InDir(c.Message));
        EXPECT_FALSE(std::filesystem::exists(PathOf(archive)));
        std::vector<std::string> namesWithout = otherNames;
        namesWithout.insert(namesWithout.end(), {"one.txt", "two.txt"});
        std::sort(namesWithout.begin(), namesWithout.end());
        EXPECT_EQ(FolderNames(Utf8Of(Dir.Path())), namesWithout);

        const std::string olderFile = "an older file, kept when the pack fails";
        WriteFileText(archive, olderFile);
        EXPECT_EQ(ErrorOf(pack), InDir(c.Message));
        EXPECT_EQ(ReadFileText(archive), olderFile);
        otherNames.insert(otherNames.end(), {"one.txt", "out.zip", "two.txt"});
        std::sort(otherNames.begin(), otherNames.end());
        EXPECT_EQ(FolderNames(Utf8Of(Dir.Path())), otherNames);
    }

    TTempDir Dir;
};

} // namespace testing_support
