// The pack command where POSIX hosts differ: sources that are not regular files, names that
// Windows cannot hold, symbolic links to the archive and inside packed folders, and the
// permission bits it keeps.
#include "commands/archive_commands.h"
#include "platform/paths.h"
#include "support/pack_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;

// Runs the pack command on real host objects in a temporary folder and checks both the error text
// and what is left on disk. The two parameterized suites build their awkward files in the test
// body and let each table row choose among them through its source list, so a new situation needs
// its file in the body and a row in the table. The other tests make links or an earlier archive
// first, then compare entry names, bytes or permission bits. In the tables "$" stands for the
// temporary folder.
class PackFailureOnPosix : public PackCommand, public ::testing::WithParamInterface<TPackFailureCase> {};

// GoogleTest gives each row a fresh fixture, so this whole body runs again for every case,
// whichever file the row names.
TEST_P(PackFailureOnPosix, FailsLeavingTheDestinationAsItWas)
{
    // Files that are not regular files: none may be read, none may block.
    std::filesystem::create_directory(Dir / "special");
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_TRUE(platform::fixtures::MakeNamedPipe(Dir / "special/fifo"));
    // A named object, so that it lives until the pack below has finished; a temporary would be
    // destroyed at the end of its own statement.
    const platform::fixtures::TLocalSocket socket(Dir / "special/socket");
    ASSERT_TRUE(socket.Bound());
    // Files whose names could not come back out of an archive.
    for (const char* name : {"a:b.txt", "a\\b.txt", "a*b.txt", "a?b.txt", "tab\tname.txt", "bad\xff.txt", "esc\x1b.txt"})
        WriteFileText(Dir / ("special/" + std::string(name)), "unusable name");
    // A source too large for a zip file without ZIP64 (sparse: it takes no room on disk).
    WriteFileText(Dir / "special/huge.iso", "");
    // This is 4294967296 bytes, one more than a 32-bit size field can hold. The shift needs the
    // wide operand: a plain 1 << 32 does not fit an int.
    std::filesystem::resize_file(Dir / "special/huge.iso", std::uintmax_t{1} << 32);
    // The second argument names the one top-level item that this body adds to the temporary
    // folder.
    ExpectPackFailsChangingNothing(GetParam(), {"special"});
}

// The device and /proc rows use host paths and need no setup. /dev/zero never ends, so reading
// until the end would not return; /proc/self/status counts as a regular file of size 0 and is only
// caught once it yields data. In the literals, \xff and \x1b end at the dot because it is no hex
// digit; a letter from a to f there would become part of the escape. Situation becomes part of the
// test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    SpecialFiles, PackFailureOnPosix,
    ::testing::Values(
        TPackFailureCase{"named_pipe", "$/one.txt\n$/special/fifo\n$/two.txt",
                         "Cannot open file \"$/special/fifo\". It is a named pipe (FIFO), not a regular file"},
        TPackFailureCase{"socket", "$/one.txt\n$/special/socket\n$/two.txt",
                         "Cannot open file \"$/special/socket\". It is a socket, not a regular file"},
        TPackFailureCase{"endless_device", "$/one.txt\n/dev/zero\n$/two.txt",
                         "Cannot open file \"/dev/zero\". It is a device, not a regular file"},
        TPackFailureCase{"random_device", "$/one.txt\n/dev/urandom",
                         "Cannot open file \"/dev/urandom\". It is a device, not a regular file"},
        TPackFailureCase{"pseudo_file_of_size_0", "$/one.txt\n/proc/self/status",
                         "\"/proc/self/status\" holds more data than its size says: it grew while it was read, or "
                         "it is not an ordinary file"},
        TPackFailureCase{"name_with_a_colon", "$/one.txt\n$/special/a:b.txt",
                         "The path format is not supported: \"$/special/a:b.txt\""},
        TPackFailureCase{"name_with_a_backslash", "$/one.txt\n$/special/a\\b.txt",
                         "Invalid characters in path: \"$/special/a\\b.txt\""},
        TPackFailureCase{"name_with_a_star", "$/one.txt\n$/special/a*b.txt",
                         "Invalid characters in path: \"$/special/a*b.txt\""},
        TPackFailureCase{"name_with_a_question_mark", "$/one.txt\n$/special/a?b.txt",
                         "Invalid characters in path: \"$/special/a?b.txt\""},
        TPackFailureCase{"name_with_a_tab", "$/one.txt\n$/special/tab\tname.txt",
                         "Invalid characters in path: \"$/special/tab\tname.txt\""},
        TPackFailureCase{"name_with_an_escape", "$/one.txt\n$/special/esc\x1b.txt",
                         "Invalid characters in path: \"$/special/esc\x1b.txt\""},
        TPackFailureCase{"source_of_4_gib", "$/one.txt\n$/special/huge.iso\n$/two.txt",
                         "\"huge.iso\" is 4 GiB or larger; a zip file without ZIP64 cannot hold it"},
        TPackFailureCase{"name_not_utf8", "$/one.txt\n$/special/bad\xff.txt",
                         "No mapping for the Unicode character exists in the target multi-byte code page: "
                         "\"$/special/bad\xff.txt\""}),
    [](const auto& info) { return std::string(info.param.Situation); });

TEST_F(PackCommand, ArchiveNamedThroughASymbolicLinkIsNotASource)
{
    // The first pack makes both the target of the link and the bytes to compare with after the
    // failure.
    const std::string archive = Dir / "out.zip";
    commands::PackFiles(archive, {File("old.txt", "the old archive")});
    const platform::TBytes oldArchive = ReadFileBytes(archive);
    std::filesystem::create_symlink(archive, Dir / "link.zip");
    // The error names the link as the list gave it, not the archive it leads to.
    EXPECT_EQ(ErrorOf([&] { commands::PackFiles(archive, {File("one.txt", "1"), Dir / "link.zip"}); }),
              "Cannot open file \"" + (Dir / "link.zip") +
                  "\". The process cannot access the file because it is being used by another process");
    EXPECT_EQ(ReadFileBytes(archive), oldArchive);
    // File writes one.txt while the list is being built, so it is present although the pack fails.
    // A temporary file left behind would show up as a fifth name.
    EXPECT_EQ(FolderNames(Utf8Of(Dir.Path())), (std::vector<std::string>{"link.zip", "old.txt", "one.txt", "out.zip"}));
}

TEST_F(PackCommand, NewArchiveKeepsThePermissionsOfTheOneItReplaces)
{
    const std::string archive = Dir / "out.zip";
    // The old content is no zip file, so replacing it must not depend on reading it as one.
    WriteFileText(archive, "old");
    // With the common umask 022 a new file gets 0644, so 0640 can be told apart from default bits.
    std::filesystem::permissions(PathOf(archive), static_cast<std::filesystem::perms>(0640));
    commands::PackFiles(archive, {File("a.txt", "a")});
    EXPECT_EQ(std::filesystem::status(PathOf(archive)).permissions() & std::filesystem::perms::all,
              static_cast<std::filesystem::perms>(0640));
    // Proves that the file with mode 0640 is the new archive and not the old text left in place.
    EXPECT_EQ(NamesIn(archive), (std::vector<std::string>{"a.txt"}));
}

// Inside a packed folder, the rules of file lines: names that could not come back out of
// an archive, files that are not regular files or are too large, and links that lead
// nowhere are refused, naming the file, and change nothing at the destination. Each case
// is a folder of its own below "trees".
class PackFolderFailureOnPosix : public PackCommand, public ::testing::WithParamInterface<TPackFailureCase> {};

TEST_P(PackFolderFailureOnPosix, FailsLeavingTheDestinationAsItWas)
{
    // A usable file beside the bad one: a bad name must fail the pack, not just be skipped.
    File("trees/backslash_file/ok.txt", "fine");
    File("trees/backslash_file/z\\b.txt", "unusable name");
    // On POSIX a backslash is an ordinary character, so this makes one folder named sub\dir, not
    // two nested ones.
    std::filesystem::create_directories(Dir / "trees/backslash_folder/sub\\dir");
    std::filesystem::create_directories(Dir / "trees/colon_folder/x:y");
    std::filesystem::create_directories(Dir / "trees/not_utf8/bad\xff");
    std::filesystem::create_directories(Dir / "trees/dangling");
    // The target comes first and is never created; create_symlink does not check that it exists.
    std::filesystem::create_symlink(Dir / "trees/missing.txt", Dir / "trees/dangling/gone");
    std::filesystem::create_directories(Dir / "trees/fifo");
    // Without the pipe its folder would be empty, and the row would no longer test a special file.
    ASSERT_TRUE(platform::fixtures::MakeNamedPipe(Dir / "trees/fifo/pipe"));
    // Sparse: it takes no room on disk.
    File("trees/huge/huge.iso", "");
    std::filesystem::resize_file(Dir / "trees/huge/huge.iso", std::uintmax_t{1} << 32);
    ExpectPackFailsChangingNothing(GetParam(), {"trees"});
}

// The lists name only the folder, while the errors must name the item inside it. Most give its
// full path; the size error gives the entry name, which starts at the packed folder:
// "huge/huge.iso", where a file line gives just "huge.iso".
INSTANTIATE_TEST_SUITE_P(
    InsideAFolder, PackFolderFailureOnPosix,
    ::testing::Values(
        TPackFailureCase{"file_name_with_a_backslash", "$/one.txt\n$/trees/backslash_file\n$/two.txt",
                         "Invalid characters in path: \"$/trees/backslash_file/z\\b.txt\""},
        TPackFailureCase{"folder_name_with_a_backslash", "$/one.txt\n$/trees/backslash_folder\n$/two.txt",
                         "Invalid characters in path: \"$/trees/backslash_folder/sub\\dir\""},
        TPackFailureCase{"folder_name_with_a_colon", "$/one.txt\n$/trees/colon_folder",
                         "The path format is not supported: \"$/trees/colon_folder/x:y\""},
        TPackFailureCase{"folder_name_not_utf8", "$/one.txt\n$/trees/not_utf8",
                         "No mapping for the Unicode character exists in the target multi-byte code page: "
                         "\"$/trees/not_utf8/bad\xff\""},
        TPackFailureCase{"link_that_leads_nowhere", "$/one.txt\n$/trees/dangling\n$/two.txt",
                         "Cannot open file \"$/trees/dangling/gone\". No such file or directory"},
        TPackFailureCase{"named_pipe", "$/one.txt\n$/trees/fifo\n$/two.txt",
                         "Cannot open file \"$/trees/fifo/pipe\". It is a named pipe (FIFO), not a regular file"},
        TPackFailureCase{"file_of_4_gib", "$/one.txt\n$/trees/huge\n$/two.txt",
                         "\"huge/huge.iso\" is 4 GiB or larger; a zip file without ZIP64 cannot hold it"}),
    [](const auto& info) { return std::string(info.param.Situation); });

TEST_F(PackCommand, LinksInAFolderGiveTheirFilesDataLeaveFoldersOutAndAFolderLineFollowsItsLink)
{
    File("outside/data.txt", "outside data");
    File("tree/own.txt", "own");
    std::filesystem::create_symlink(Dir / "outside/data.txt", Dir / "tree/file_link.txt");
    std::filesystem::create_directory_symlink(Dir / "outside", Dir / "tree/folder_link");
    std::filesystem::create_directory_symlink(Dir / "tree", Dir / "tree_link");
    const std::string archive = Dir / "out.zip";
    commands::PackFiles(archive, {Dir / "tree_link"});
    // The root entry takes the name of the link in the list, not that of its target "tree".
    // folder_link adds neither an entry nor the files behind it.
    EXPECT_EQ(NamesIn(archive), (std::vector<std::string>{"tree_link/", "tree_link/file_link.txt", "tree_link/own.txt"}));
    // 12 bytes of "outside data" through the file link plus 3 of "own"; data.txt is not counted
    // again through folder_link.
    EXPECT_EQ(commands::BytesToPack({Dir / "tree_link"}), 15);

    commands::UnpackArchive(archive, Dir / "dest");
    const std::string linkCopy = Dir / "dest/tree_link/file_link.txt";
    // is_symlink looks at the path itself without following it, so this tells a real copy from a
    // recreated link.
    EXPECT_FALSE(std::filesystem::is_symlink(linkCopy));
    EXPECT_EQ(ReadFileText(linkCopy), "outside data");
    EXPECT_EQ(ReadFileText(Dir / "dest/tree_link/own.txt"), "own");
}
