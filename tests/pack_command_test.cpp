// The pack command and the source list it takes: what the archive holds after success and
// after each kind of failure.
#include "app/archive_commands.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/memory_stream.h"
#include "support/test_support.h"
#include "support/tmpfs_mount.h"
#include "zip/zip_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>


using platform::TBytes;
using testing_support::BytesOf;
using testing_support::ReadFileBytes;
using testing_support::TTempDir;
using testing_support::WriteFileText;

using testing_support::ErrorOf;

namespace {

const TBytes EMPTY_ARCHIVE = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

std::vector<zip::TZipHeader> HeadersIn(const std::string& archivePath, std::vector<std::string>* names = nullptr)
{
    zip::TZipFile zip;
    zip.Open(archivePath, zip::zmRead);
    if (names != nullptr)
        *names = zip.FileNames();
    return zip.FileInfos();
}

std::vector<std::string> NamesIn(const std::string& archivePath)
{
    std::vector<std::string> names;
    HeadersIn(archivePath, &names);
    return names;
}

// The names in a folder, to show that no temporary file was left behind.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A listening Unix socket at a path, for the length of a test.
class TUnixSocket {
public:
    explicit TUnixSocket(const std::string& path) : FHandle(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(FHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    }
    ~TUnixSocket() { ::close(FHandle); }
    TUnixSocket(const TUnixSocket&) = delete;
    TUnixSocket& operator=(const TUnixSocket&) = delete;

private:
    int FHandle;
};

} // namespace

struct TSplitCase {
    const char* Text;
    std::vector<std::string> Lines;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TSplitCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(c.Text));
}

class SourceLines : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SourceLines, SplitAtEveryLineBreakDroppingOnlyTheFinalEmptyPiece)
{
    EXPECT_EQ(app::SplitSourceLines(GetParam().Text), GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SourceLines,
    ::testing::Values(TSplitCase{"", {}}, TSplitCase{"a", {"a"}}, TSplitCase{"a\n", {"a"}},
                      TSplitCase{"a\r\nb", {"a", "b"}}, TSplitCase{"a\r\nb\r\n", {"a", "b"}},
                      TSplitCase{"a\rb\r", {"a", "b"}}, TSplitCase{"a\n\nb", {"a", "", "b"}},
                      TSplitCase{"a\n\n", {"a", ""}}, TSplitCase{"\n", {""}}, TSplitCase{"\r\n\r\n", {"", ""}},
                      TSplitCase{"a\n\rb", {"a", "", "b"}}, TSplitCase{" spaced name .txt ", {" spaced name .txt "}}));

class PackCommand : public ::testing::Test {
protected:
    std::string File(const std::string& name, const std::string& text)
    {
        const std::string path = Dir / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileText(path, text);
        return path;
    }

    TTempDir Dir;
};

TEST_F(PackCommand, EmptyListMakesTheBareEndRecord)
{
    app::PackFiles(Dir / "empty.zip", {});
    EXPECT_EQ(ReadFileBytes(Dir / "empty.zip"), EMPTY_ARCHIVE);
}

TEST_F(PackCommand, EachSourceBecomesAnEntryNamedByItsFileNamePart)
{
    const std::string archive = Dir / "out.zip";
    WriteFileText(archive, std::string(100000, 'z')); // an older, longer file is replaced
    const std::vector<std::string> sources = {File("a/x.txt", "first"), File("b/x.txt", "second"),
                                              File("c/Relatório.txt", "terceiro")};
    std::vector<std::string> progressFiles;
    app::PackFiles(archive, sources, zip::zcDeflate,
                   [&](zip::TZipFile&, const std::string& fileName, const zip::TZipHeader&, std::int64_t) {
                       if (progressFiles.empty() || progressFiles.back() != fileName)
                           progressFiles.push_back(fileName);
                   });
    std::vector<std::string> names;
    const auto headers = HeadersIn(archive, &names);
    EXPECT_EQ(names, (std::vector<std::string>{"x.txt", "x.txt", "Relatório.txt"}));
    for (const auto& header : headers)
        EXPECT_EQ(header.CompressionMethod, zip::zcDeflate);
    EXPECT_EQ(progressFiles, sources);
}

TEST_F(PackCommand, StoredMethodIsUsedForEveryEntry)
{
    const std::string archive = Dir / "stored.zip";
    app::PackFiles(archive, {File("a.txt", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), File("b.txt", "")}, zip::zcStored);
    for (const auto& header : HeadersIn(archive)) {
        EXPECT_EQ(header.CompressionMethod, zip::zcStored);
        EXPECT_EQ(header.CompressedSize, header.UncompressedSize);
    }
}

struct TPackFailureCase {
    const char* Situation;
    const char* ListText; // "$" stands for the temporary folder
    std::vector<std::string> KeptEntries;
    const char* Message;  // "$" stands for the temporary folder
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TPackFailureCase& c, std::ostream* os)
{
    *os << c.Situation;
}

class PackFailure : public PackCommand, public ::testing::WithParamInterface<TPackFailureCase> {};

TEST_P(PackFailure, ArchiveIsFinishedWithTheEntriesBeforeTheFailure)
{
    const TPackFailureCase& c = GetParam();
    File("one.txt", "1");
    File("two.txt", "2");
    const auto fill = [&](std::string text) {
        for (std::size_t at; (at = text.find('$')) != std::string::npos;)
            text.replace(at, 1, Dir.Path().string());
        return text;
    };
    // Files that are not regular files: none may be read, none may block.
    std::filesystem::create_directory(Dir / "special");
    ASSERT_EQ(::mkfifo((Dir / "special/fifo").c_str(), 0644), 0);
    const TUnixSocket socket(Dir / "special/socket");
    // Files whose names could not come back out of an archive.
    for (const char* name : {"a:b.txt", "a\\b.txt", "a*b.txt", "a?b.txt", "tab\tname.txt", "bad\xff.txt", "esc\x1b.txt"})
        WriteFileText(Dir / ("special/" + std::string(name)), "unusable name");
    const std::string archive = Dir / "out.zip";
    WriteFileText(archive, "an older file, replaced by the earlier entries");
    EXPECT_EQ(ErrorOf([&] { app::PackFiles(archive, app::SplitSourceLines(fill(c.ListText))); }), fill(c.Message));
    EXPECT_EQ(NamesIn(archive), c.KeptEntries);
    EXPECT_EQ(FolderNames(Dir.Path().string()),
              (std::vector<std::string>{"one.txt", "out.zip", "special", "two.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Situations, PackFailure,
    ::testing::Values(
        TPackFailureCase{"empty_middle_line", "$/one.txt\n\n$/two.txt\n", {"one.txt"}, "File name must not be empty"},
        TPackFailureCase{"missing_file", "$/one.txt\n$/three.txt\n$/two.txt", {"one.txt"},
                         "Cannot open file \"$/three.txt\". No such file or directory"},
        TPackFailureCase{"folder_in_the_list", "$/one.txt\r\n$/two.txt\r\n$\r\n", {"one.txt", "two.txt"},
                         "Cannot open file \"$\". Is a directory"},
        TPackFailureCase{"first_line_empty", "\n$/one.txt", {}, "File name must not be empty"},
        TPackFailureCase{"named_pipe", "$/one.txt\n$/special/fifo\n$/two.txt", {"one.txt"},
                         "Cannot open file \"$/special/fifo\". It is a named pipe (FIFO), not a regular file"},
        TPackFailureCase{"socket", "$/one.txt\n$/special/socket\n$/two.txt", {"one.txt"},
                         "Cannot open file \"$/special/socket\". It is a socket, not a regular file"},
        TPackFailureCase{"endless_device", "$/one.txt\n/dev/zero\n$/two.txt", {"one.txt"},
                         "Cannot open file \"/dev/zero\". It is a device, not a regular file"},
        TPackFailureCase{"random_device", "$/one.txt\n/dev/urandom", {"one.txt"},
                         "Cannot open file \"/dev/urandom\". It is a device, not a regular file"},
        TPackFailureCase{"pseudo_file_of_size_0", "$/one.txt\n/proc/self/status", {"one.txt"},
                         "\"/proc/self/status\" holds more data than its size says: it grew while it was read, or "
                         "it is not an ordinary file"},
        TPackFailureCase{"name_with_a_colon", "$/one.txt\n$/special/a:b.txt", {"one.txt"},
                         "The path format is not supported: \"$/special/a:b.txt\""},
        TPackFailureCase{"name_with_a_backslash", "$/one.txt\n$/special/a\\b.txt", {"one.txt"},
                         "Invalid characters in path: \"$/special/a\\b.txt\""},
        TPackFailureCase{"name_with_a_star", "$/one.txt\n$/special/a*b.txt", {"one.txt"},
                         "Invalid characters in path: \"$/special/a*b.txt\""},
        TPackFailureCase{"name_with_a_question_mark", "$/one.txt\n$/special/a?b.txt", {"one.txt"},
                         "Invalid characters in path: \"$/special/a?b.txt\""},
        TPackFailureCase{"name_with_a_tab", "$/one.txt\n$/special/tab\tname.txt", {"one.txt"},
                         "Invalid characters in path: \"$/special/tab\tname.txt\""},
        TPackFailureCase{"name_with_an_escape", "$/one.txt\n$/special/esc\x1b.txt", {"one.txt"},
                         "Invalid characters in path: \"$/special/esc\x1b.txt\""},
        TPackFailureCase{"name_not_utf8", "$/one.txt\n$/special/bad\xff.txt", {"one.txt"},
                         "No mapping for the Unicode character exists in the target multi-byte code page: "
                         "\"$/special/bad\xff.txt\""}),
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

TEST_P(PackOwnArchive, FailsBeforeAnythingIsReplaced)
{
    const std::string archive = Dir / "out.zip";
    app::PackFiles(archive, {File("old.txt", "the old archive")});
    const TBytes oldArchive = ReadFileBytes(archive);
    std::filesystem::create_symlink(archive, Dir / "link.zip");
    std::filesystem::create_hard_link(archive, Dir / "hard.zip");
    std::string source = GetParam().Source;
    source.replace(source.find('$'), 1, Dir.Path().string());
    EXPECT_EQ(ErrorOf([&] { app::PackFiles(archive, {File("one.txt", "1"), source, File("two.txt", "2")}); }),
              "Cannot open file \"" + platform::ExpandFileName(source) +
                  "\". The process cannot access the file because it is being used by another process");
    EXPECT_EQ(ReadFileBytes(archive), oldArchive);
    EXPECT_EQ(FolderNames(Dir.Path().string()),
              (std::vector<std::string>{"hard.zip", "link.zip", "old.txt", "one.txt", "out.zip", "two.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Sources, PackOwnArchive,
                         ::testing::Values(TSelfSourceCase{"same_path", "$/out.zip"},
                                           TSelfSourceCase{"other_spelling", "$//./out.zip"},
                                           TSelfSourceCase{"symbolic_link", "$/link.zip"},
                                           TSelfSourceCase{"hard_link", "$/hard.zip"}),
                         [](const auto& info) { return std::string(info.param.Situation); });

TEST_F(PackCommand, DestinationThatCannotBeCreatedFailsBeforeAnySourceIsRead)
{
    // The source is missing: reading it first would report that instead.
    const std::string source = Dir / "absent.txt";
    const std::string readOnly = File("locked.zip", "keep me");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const struct {
        std::string Destination;
        std::string Reason;
    } cases[] = {
        {Dir.Path().string(), "Is a directory"},
        {Dir / "missing/out.zip", "No such file or directory"},
        {readOnly, "Permission denied"},
        {"", "No such file or directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { app::PackFiles(c.Destination, {source}); }),
                  "Cannot create file \"" + c.Destination + "\". " + c.Reason);
    }
    EXPECT_EQ(testing_support::ReadFileText(readOnly), "keep me");
    EXPECT_FALSE(std::filesystem::exists(Dir / "missing"));
    EXPECT_EQ(FolderNames(Dir.Path().string()), (std::vector<std::string>{"locked.zip"}));
}

TEST_F(PackCommand, FailureWhileFinishingIsRaisedAndLeavesTheOldArchive)
{
    const std::string volume = Dir / "volume";
    std::filesystem::create_directory(volume);
    testing_support::TTmpfsMount mount(volume, "64k");
    if (!mount.Mounted())
        GTEST_SKIP() << "needs root and a host that lets it mount a tmpfs";
    const std::string archive = volume + "/full.zip";
    app::PackFiles(archive, {File("old.txt", "the old archive")});
    const TBytes oldArchive = ReadFileBytes(archive);
    // The old archive takes one 4 KiB page of the 64 KiB volume; one stored entry fills the
    // rest to the last byte: the entry fits, the central directory does not.
    const std::string source = File("f", std::string(65536 - 4096 - 30 - 1, 'f'));
    EXPECT_EQ(ErrorOf([&] { app::PackFiles(archive, {source}, zip::zcStored); }), "Error writing zip file");
    EXPECT_EQ(ReadFileBytes(archive), oldArchive);
    EXPECT_EQ(FolderNames(volume), (std::vector<std::string>{"full.zip"}));
}

TEST_F(PackCommand, CancelLeavesTheOldArchiveByteForByte)
{
    const std::string archive = Dir / "out.zip";
    app::PackFiles(archive, {File("old.txt", "the old archive")});
    const TBytes oldArchive = ReadFileBytes(archive);
    const std::vector<std::string> sources = {File("a.txt", "first"), File("b.txt", std::string(300000, 'b'))};
    int progressCalls = 0;
    const auto cancelInSecondFile = [&](zip::TZipFile&, const std::string& fileName, const zip::TZipHeader&,
                                        std::int64_t) {
        ++progressCalls;
        if (fileName == sources[1])
            throw platform::EAbort();
    };
    EXPECT_THROW(app::PackFiles(archive, sources, zip::zcDeflate, cancelInSecondFile), platform::EAbort);
    EXPECT_GT(progressCalls, 1);
    EXPECT_EQ(ReadFileBytes(archive), oldArchive);
    EXPECT_EQ(FolderNames(Dir.Path().string()), (std::vector<std::string>{"a.txt", "b.txt", "old.txt", "out.zip"}));
}

TEST_F(PackCommand, NewArchiveKeepsThePermissionsOfTheOneItReplaces)
{
    const std::string archive = Dir / "out.zip";
    WriteFileText(archive, "old");
    ASSERT_EQ(::chmod(archive.c_str(), 0640), 0);
    app::PackFiles(archive, {File("a.txt", "a")});
    struct stat info {};
    ASSERT_EQ(::stat(archive.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(NamesIn(archive), (std::vector<std::string>{"a.txt"}));
}
