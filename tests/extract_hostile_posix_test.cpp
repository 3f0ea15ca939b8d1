// Hostile situations on POSIX hosts: symbolic links inside the destination, a folder
// swapped for a link while extracting, and a volume without a free inode.
#include "platform/text_format.h"
#include "support/extraction_fixture.h"
#include "support/file_tree.h"
#include "zip/format/zip_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

using HostileArchive = ExtractionTest;

// ---- symbolic links inside the destination ----------------------------------------------

enum class TLinkTo { OutsideFolder, InsideFolder, Nowhere };

struct TSymlinkCase {
    const char* Name;
    const char* EntryName;
    TLinkTo Target;
    bool Refused;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TSymlinkCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SymlinkInDestination : public HostileArchive, public ::testing::WithParamInterface<TSymlinkCase> {};

TEST_P(SymlinkInDestination, IsNotFollowedOutOfTheDestination)
{
    const TSymlinkCase& c = GetParam();
    const fs::path destination = FTemp.Path() / "dest";
    const fs::path outside = FTemp.Path() / "outside";
    fs::create_directories(destination / "real");
    fs::create_directories(outside);
    const fs::path linkTarget = c.Target == TLinkTo::OutsideFolder  ? outside
                                : c.Target == TLinkTo::InsideFolder ? destination / "real"
                                                                    : FTemp.Path() / "missing";
    fs::create_directory_symlink(linkTarget, destination / "link");

    const std::string error = ErrorOf([&] { ExtractAll({StoredEntry(c.EntryName, "data")}, Utf8Of(destination)); });
    if (c.Refused) {
        EXPECT_EQ(error, OutsideFolderMessage(c.EntryName));
    } else {
        EXPECT_EQ(error, "no error");
    }
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(FTemp.Path() / "missing"));
}

const TSymlinkCase SYMLINK_CASES[] = {
    {"FileBelowLinkToOutside", "link/evil.txt", TLinkTo::OutsideFolder, true},
    {"DeeperBelowLinkToOutside", "link/sub/evil.txt", TLinkTo::OutsideFolder, true},
    {"FolderEntryThroughLinkToOutside", "link/", TLinkTo::OutsideFolder, true},
    {"FileBelowDanglingLink", "link/evil.txt", TLinkTo::Nowhere, true},
    {"FileBelowLinkInside", "link/ok.txt", TLinkTo::InsideFolder, false},
};

INSTANTIATE_TEST_SUITE_P(Links, SymlinkInDestination, ::testing::ValuesIn(SYMLINK_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

// Links that climb back up a deep way: the walk holds only the last few folders, so
// stepping back past them opens the way again from the destination.
struct TUpLinkCase {
    const char* Name;
    const char* LinkText;    // of dest/a/b/c/d/e/f/up
    const char* WrittenTo;   // where the entry's file lands below dest; empty when refused
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TUpLinkCase& c, std::ostream* os)
{
    *os << c.Name;
}

class UpLinkInDestination : public HostileArchive, public ::testing::WithParamInterface<TUpLinkCase> {};

TEST_P(UpLinkInDestination, IsFollowedOnlyWithinTheDestination)
{
    const TUpLinkCase& c = GetParam();
    const fs::path destination = FTemp.Path() / "dest";
    const fs::path outside = FTemp.Path() / "outside";
    fs::create_directories(destination / "a/b/c/d/e/f");
    fs::create_directories(destination / "real");
    fs::create_directories(outside);
    fs::create_directory_symlink(c.LinkText, destination / "a/b/c/d/e/f/up");

    const std::string entryName = "a/b/c/d/e/f/up/x.txt";
    const std::string error = ErrorOf([&] { ExtractAll({StoredEntry(entryName, "data")}, Utf8Of(destination)); });
    if (std::string(c.WrittenTo).empty()) {
        EXPECT_EQ(error, OutsideFolderMessage(entryName));
    } else {
        EXPECT_EQ(error, "no error");
        EXPECT_EQ(ReadFileText(Utf8Of(destination / c.WrittenTo)), "data");
    }
    EXPECT_TRUE(fs::is_empty(outside));
}

const TUpLinkCase UP_LINK_CASES[] = {
    {"BackToTheDestination", "../../../../../../real", "real/x.txt"},
    {"UpAndDownAgain", "../../../../../../a/b/../b/c", "a/b/c/x.txt"},
    {"OneStepTooFar", "../../../../../../../outside", ""},
};

INSTANTIATE_TEST_SUITE_P(Links, UpLinkInDestination, ::testing::ValuesIn(UP_LINK_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HostileArchive, TargetThatIsALinkIsReplacedNotWrittenThrough)
{
    const fs::path destination = FTemp.Path() / "dest";
    const fs::path secret = FTemp.Path() / "secret.txt";
    fs::create_directories(destination);
    WriteFileText(secret.string(), "secret");
    fs::create_symlink(secret, destination / "target.txt");

    ExtractAll({StoredEntry("target.txt", "extracted")}, destination.string());
    EXPECT_FALSE(fs::is_symlink(destination / "target.txt"));
    EXPECT_EQ(ReadFileText((destination / "target.txt").string()), "extracted");
    EXPECT_EQ(ReadFileText(secret.string()), "secret");
}

TEST_F(HostileArchive, FolderThatCannotBeMadeReportsItsOwnCause)
{
    // A file system without a free inode: the folder fails with "No space left on
    // device", not with what creating the file in it would say afterwards.
    const std::string destination = FTemp / "full";
    fs::create_directories(destination);
    const platform::fixtures::TSmallVolume mount(destination, "size=64k,nr_inodes=1");
    if (!mount.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root and mount rights";
    EXPECT_EQ(ErrorOf([&] { ExtractAll({StoredEntry("new/a.txt", "a")}, destination); }),
              platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipFolderNotCreated), HostPath(destination, "new"),
                                   "new/a.txt", HostErrorText(&platform::fixtures::THostErrorCodes::NoSpace)));
}

// ---- a folder swapped for a link while extracting ---------------------------------------

TEST_F(HostileArchive, FolderSwappedForALinkDuringExtractionNeverSendsAWriteOutside)
{
    // A rival keeps replacing dest/sub by a link to a folder outside, and the link by
    // nothing again, while the archive's files are written into dest/sub over and over.
    const fs::path destination = FTemp.Path() / "dest";
    const fs::path outside = FTemp.Path() / "outside";
    const fs::path trash = FTemp.Path() / "trash";
    fs::create_directories(destination);
    fs::create_directories(outside);
    fs::create_directories(trash);
    std::vector<TRawEntry> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back(StoredEntry("sub/deeper/f" + std::to_string(i) + ".txt", "data"));
    const std::string archive = WriteArchive(entries);

    std::atomic<bool> stop{false};
    std::thread rival([&] {
        std::error_code ignored;
        for (int swap = 0; !stop; ++swap) {
            fs::rename(destination / "sub", trash / std::to_string(swap), ignored);
            fs::create_directory_symlink(outside, destination / "sub", ignored);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            fs::remove(destination / "sub", ignored);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // Every entry is tried, also after one was refused, so each run gives the rival many
    // chances.
    int refused = 0;
    for (int run = 0; run < 20; ++run) {
        zip::TZipFile zip;
        zip.Open(archive, zip::zmRead);
        for (int index = 0; index < zip.FileCount(); ++index)
            if (ErrorOf([&] { zip.Extract(index, destination.string()); }) != "no error")
                ++refused;
    }
    stop = true;
    rival.join();
    EXPECT_TRUE(fs::is_empty(outside)) << TreeNames(ReadTree(outside)).front();
    RecordProperty("refused runs", refused);
}

} // namespace
