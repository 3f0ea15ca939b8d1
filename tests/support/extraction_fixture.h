// The ground of the extraction suites: archives built byte by byte in a temporary folder
// and extracted below it, and what the checks of an extraction need.
#pragma once

#include "platform/paths.h"
#include "platform/text_format.h"
#include "support/raw_archive.h"
#include "support/test_support.h"
#include "zip/format/zip_messages.h"
#include "zip/archive/zip_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline std::string OutsideFolderMessage(const std::string& name)
{
    return platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipEntryOutsideFolder), name);
}

// The temporary files extraction left anywhere below root.
inline std::vector<std::string> PartFilesBelow(const std::filesystem::path& root)
{
    std::vector<std::string> parts;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root))
        if (item.path().filename().string().ends_with(".part"))
            parts.push_back(Utf8Of(item.path()));
    return parts;
}

class ExtractionTest : public ::testing::Test {
protected:
    std::string WriteArchive(const std::vector<TRawEntry>& entries)
    {
        const std::string path = FTemp / "archive.zip";
        WriteFileBytes(path, BuildArchive(entries));
        return path;
    }
    void ExtractAll(const std::vector<TRawEntry>& entries, const std::string& destination)
    {
        zip::TZipFile archive;
        archive.Open(WriteArchive(entries), zip::zmRead);
        archive.ExtractAll(destination);
    }

    TTempDir FTemp;
};

// Extraction into one folder, "dest", of the temporary folder.
class ExtractionIntoDest : public ExtractionTest {
protected:
    using ExtractionTest::ExtractAll;
    void ExtractAll(const std::vector<TRawEntry>& entries) { ExtractAll(entries, Destination()); }
    std::string Destination() const { return FTemp / "dest"; }
    std::string Target(const std::string& name) const { return HostPath(Destination(), name); }
};

} // namespace testing_support
