// The pack command and the source list it takes: what the archive holds after success and
// after each kind of failure.
#include "commands/archive_commands.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "support/pack_fixture.h"
#include "support/test_support.h"
#include "zip/archive/zip_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>


using platform::TBytes;
using platform::fixtures::THostErrorCodes;
using namespace testing_support;

namespace {

// Follows the pack command from the text of a source list to the file it leaves behind.
// SplitSourceLines is checked on its own; the tests of PackFiles mostly pass it ready lists.
// Successful packs are judged by reading the archive back, as bytes or as headers. Failures at an
// existing archive are judged by keeping its bytes, making a second pack fail or stop, then
// comparing the bytes and listing the folder, where a leftover file would show.
const TBytes EMPTY_ARCHIVE = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

} // namespace

// Text is a C string, so a case cannot contain a NUL character.
struct TSplitCase {
    const char* Text;
    std::vector<std::string> Lines;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TSplitCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(c.Text));
}

// Splitting touches no files, so this suite does without the PackCommand fixture.
class SourceLines : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SourceLines, SplitAtEveryLineBreakDroppingOnlyTheFinalEmptyPiece)
{
    EXPECT_EQ(commands::SplitSourceLines(GetParam().Text), GetParam().Lines);
}

// "\r\n" counts as one break but "\n\r" as two, so "a\n\rb" has an empty line in the middle. Just
// one empty piece is dropped at the end: "a\n\n" gives "a" and "", and "\n" gives one empty line,
// while an empty text gives none. Spaces stay, as they can be part of a file name.
INSTANTIATE_TEST_SUITE_P(
    Texts, SourceLines,
    ::testing::Values(TSplitCase{"", {}}, TSplitCase{"a", {"a"}}, TSplitCase{"a\n", {"a"}},
                      TSplitCase{"a\r\nb", {"a", "b"}}, TSplitCase{"a\r\nb\r\n", {"a", "b"}},
                      TSplitCase{"a\rb\r", {"a", "b"}}, TSplitCase{"a\n\nb", {"a", "", "b"}},
                      TSplitCase{"a\n\n", {"a", ""}}, TSplitCase{"\n", {""}}, TSplitCase{"\r\n\r\n", {"", ""}},
                      TSplitCase{"a\n\rb", {"a", "", "b"}}, TSplitCase{" spaced name .txt ", {" spaced name .txt "}}));


TEST_F(PackCommand, EmptyListMakesTheBareEndRecord)
{
    // An empty list is no error; it still creates the file.
    commands::PackFiles(Dir / "empty.zip", {});
    EXPECT_EQ(ReadFileBytes(Dir / "empty.zip"), EMPTY_ARCHIVE);
}

TEST_F(PackCommand, EachSourceBecomesAnEntryNamedByItsFileNamePart)
{
    const std::string archive = Dir / "out.zip";
    WriteFileText(archive, std::string(100000, 'z')); // an older, longer file is replaced
    // Two sources share the name x.txt: both are kept, in list order, without renaming.
    const std::vector<std::string> sources = {File("a/x.txt", "first"), File("b/x.txt", "second"),
                                              File("c/Relatório.txt", "terceiro")};
    std::vector<std::string> progressFiles;
    // Progress can be reported many times for one file, so only a change of name is recorded.
    commands::PackFiles(archive, sources, zip::zcDeflate,
                   [&](zip::TZipFile&, const std::string& fileName, const zip::TZipHeader&, std::int64_t) {
                       if (progressFiles.empty() || progressFiles.back() != fileName)
                           progressFiles.push_back(fileName);
                   });
    std::vector<std::string> names;
    const auto headers = HeadersIn(archive, &names);
    EXPECT_EQ(names, (std::vector<std::string>{"x.txt", "x.txt", "Relatório.txt"}));
    for (const auto& header : headers)
        EXPECT_EQ(header.CompressionMethod, zip::zcDeflate);
    // Progress names the source path, not the entry, which tells the two x.txt files apart. Going
    // back to an earlier file would add an element and fail here.
    EXPECT_EQ(progressFiles, sources);
}

TEST_F(PackCommand, StoredMethodIsUsedForEveryEntry)
{
    const std::string archive = Dir / "stored.zip";
    // The run of equal letters would shrink under Deflate, so equal sizes mean something; b.txt
    // covers size zero.
    commands::PackFiles(archive, {File("a.txt", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), File("b.txt", "")}, zip::zcStored);
    for (const auto& header : HeadersIn(archive)) {
        EXPECT_EQ(header.CompressionMethod, zip::zcStored);
        EXPECT_EQ(header.CompressedSize, header.UncompressedSize);
    }
}

class PackFailure : public PackCommand, public ::testing::WithParamInterface<TPackFailureCase> {};

TEST_P(PackFailure, FailsLeavingTheDestinationAsItWas)
{
    // This body adds nothing to the temporary folder, hence the empty list.
    ExpectPackFailsChangingNothing(GetParam(), {});
}

// Empty lines are errors, not skipped. The final line break in the first row adds no further name,
// so its error comes from the middle line.
INSTANTIATE_TEST_SUITE_P(
    Situations, PackFailure,
    ::testing::Values(
        TPackFailureCase{"empty_middle_line", "$/one.txt\n\n$/two.txt\n", "File name must not be empty"},
        TPackFailureCase{"missing_file", "$/one.txt\n$/three.txt\n$/two.txt",
                         "Cannot open file \"$/three.txt\". " + MissingFileText()},
        TPackFailureCase{"first_line_empty", "\n$/one.txt", "File name must not be empty"},
        // A name the host opens as a device (on Windows "NUL.txt" in any folder) is no file.
        TPackFailureCase{"device", "$/one.txt\n@device\n$/two.txt",
                         "Cannot open file \"@device\". It is a device, not a regular file"}),
    [](const auto& info) { return std::string(info.param.Situation); });


struct TSelfSourceCase {
    const char* Situation;
    const char* Source; // how the list names the archive; "$" stands for the temporary folder
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TSelfSourceCase& c, std::ostream* os)
{
    *os << c.Situation;
}

class PackOwnArchive : public PackCommand, public ::testing::WithParamInterface<TSelfSourceCase> {};

// The refused source stands between two good ones, so its place in the list must not matter.
TEST_P(PackOwnArchive, FailsBeforeAnythingIsReplaced)
{
    const std::string archive = Dir / "out.zip";
    commands::PackFiles(archive, {File("old.txt", "the old archive")});
    const TBytes oldArchive = ReadFileBytes(archive);
    // A hard link is a second name for the same file. No clean-up of the path text turns hard.zip
    // into out.zip; only comparing the files themselves can find the match.
    std::filesystem::create_hard_link(PathOf(archive), PathOf(Dir / "hard.zip"));
    const std::string source = InDir(GetParam().Source);
    EXPECT_EQ(ErrorOf([&] { commands::PackFiles(archive, {File("one.txt", "1"), source, File("two.txt", "2")}); }),
              "Cannot open file \"" + platform::ExpandFileName(source) +
                  "\". The process cannot access the file because it is being used by another process");
    EXPECT_EQ(ReadFileBytes(archive), oldArchive);
    // one.txt and two.txt are written while the argument list is built, before PackFiles starts;
    // any further name would be a leftover.
    EXPECT_EQ(FolderNames(Utf8Of(Dir.Path())),
              (std::vector<std::string>{"hard.zip", "old.txt", "one.txt", "out.zip", "two.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Sources, PackOwnArchive,
                         ::testing::Values(TSelfSourceCase{"same_path", "$/out.zip"},
                                           TSelfSourceCase{"other_spelling", "$//./out.zip"},
                                           TSelfSourceCase{"hard_link", "$/hard.zip"}),
                         [](const auto& info) { return std::string(info.param.Situation); });

TEST_F(PackCommand, DestinationThatCannotBeCreatedFailsBeforeAnySourceIsRead)
{
    // The source is missing: reading it first would report that instead.
    const std::string source = Dir / "absent.txt";
    const std::string readOnly = File("locked.zip", "keep me");
    MakeReadOnly(readOnly);
    // The reasons come from helpers instead of fixed text, because the wording depends on the
    // host.
    const struct {
        std::string Destination;
        std::string Reason;
    } cases[] = {
        {Utf8Of(Dir.Path()), HostErrorText(&THostErrorCodes::FolderAsFile)},
        // The folder itself is what is missing.
        {HostPath(Utf8Of(Dir.Path()), "missing/out.zip"), MissingFileText()},
        {readOnly, HostErrorText(&THostErrorCodes::ReadOnlyFile)},
        {"", MissingFileText()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { commands::PackFiles(c.Destination, {source}); }),
                  "Cannot create file \"" + c.Destination + "\". " + c.Reason);
    }
    EXPECT_EQ(ReadFileText(readOnly), "keep me");
    // A missing parent folder is reported, not created on the way.
    EXPECT_FALSE(std::filesystem::exists(PathOf(Dir / "missing")));
    EXPECT_EQ(FolderNames(Utf8Of(Dir.Path())), (std::vector<std::string>{"locked.zip"}));
}

TEST_F(PackCommand, FailureWhileFinishingIsRaisedAndLeavesTheOldArchive)
{
    const std::string volume = Dir / "volume";
    std::filesystem::create_directory(PathOf(volume));
    // The mount must outlive every use of the volume, so it is held to the end of the test, and
    // the old archive is packed only after it, to lie on the small volume.
    const platform::fixtures::TSmallVolume mount(volume, "size=64k");
    if (!mount.Mounted())
        GTEST_SKIP() << "needs root and a host that lets it mount a tmpfs";
    const std::string archive = HostPath(volume, "full.zip");
    commands::PackFiles(archive, {File("old.txt", "the old archive")});
    const TBytes oldArchive = ReadFileBytes(archive);
    // The old archive takes one 4 KiB page of the 64 KiB volume; one stored entry fills the
    // rest to the last byte: the entry fits, the central directory does not.
    const std::string source = File("f", std::string(65536 - 4096 - 30 - 1, 'f'));
    // 65536 - 4096 leaves 61440 bytes. The entry takes a 30-byte local header, the 1-byte name "f"
    // and 61409 bytes of data, exactly 61440. It must be stored, as Deflate would shrink the run
    // of equal letters and leave room for the directory. The source itself lies outside the volume
    // and uses none of its space.
    EXPECT_EQ(ErrorOf([&] { commands::PackFiles(archive, {source}, zip::zcStored); }), "Error writing zip file");
    EXPECT_EQ(ReadFileBytes(archive), oldArchive);
    EXPECT_EQ(FolderNames(volume), (std::vector<std::string>{"full.zip"}));
}

TEST_F(PackCommand, CancelLeavesTheOldArchiveByteForByte)
{
    const std::string archive = Dir / "out.zip";
    commands::PackFiles(archive, {File("old.txt", "the old archive")});
    const TBytes oldArchive = ReadFileBytes(archive);
    const std::vector<std::string> sources = {File("a.txt", "first"), File("b.txt", std::string(300000, 'b'))};
    int progressCalls = 0;
    const auto cancelInSecondFile = [&](zip::TZipFile&, const std::string& fileName, const zip::TZipHeader&,
                                        std::int64_t) {
        // Counted before the throw, so the call that cancels is included.
        ++progressCalls;
        if (fileName == sources[1])
            throw platform::EAbort();
    };
    // The exception thrown in the callback must reach the caller as EAbort, not turned into
    // another error.
    EXPECT_THROW(commands::PackFiles(archive, sources, zip::zcDeflate, cancelInSecondFile), platform::EAbort);
    // More than one call shows that progress was reported before the cancelling call, so the pack
    // was already under way.
    EXPECT_GT(progressCalls, 1);
    EXPECT_EQ(ReadFileBytes(archive), oldArchive);
    EXPECT_EQ(FolderNames(Utf8Of(Dir.Path())), (std::vector<std::string>{"a.txt", "b.txt", "old.txt", "out.zip"}));
}

