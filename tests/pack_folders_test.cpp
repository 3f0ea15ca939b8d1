// Folder lines in the pack command: a folder packs as its tree, named from the folder's
// parent, with a folder entry for every folder; the entries come in a fixed order, unpack
// gives the tree back byte for byte, and the rules of file lines (failures that change
// nothing, the destination never packed into itself) hold inside the tree as well.
#include "commands/archive_commands.h"
#include "platform/file_system.h"
#include "platform/memory_stream.h"
#include "platform/paths.h"
#include "support/file_tree.h"
#include "support/pack_fixture.h"
#include "support/source_tree.h"
#include "support/test_support.h"
#include "zip/archive/pack_items.h"
#include "zip/archive/replacement_file.h"
#include "zip/archive/zip_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// 2001-06-15 12:00:00 UTC: a folder time that no clock of today gives.
constexpr std::int64_t FOLDER_TIME = 992606400;

class PackFolder : public PackCommand {
protected:
    void SetUp() override
    {
        Tree = MakeSourceTree(InDir("$/src/tree"));
        ASSERT_TRUE(platform::SetFileLastWriteTime(HostPath(Tree, "bin"), FOLDER_TIME));
    }

    std::string Tree;
};

} // namespace

TEST_F(PackFolder, MixedListPacksFilesByNameAndTheFolderAsItsTreeInOrder)
{
    const std::string archive = Dir / "out.zip";
    commands::PackFiles(archive, {File("one.txt", "1"), Tree, File("two.txt", "2")});
    std::vector<std::string> names;
    const std::vector<zip::TZipHeader> headers = HeadersIn(archive, &names);
    std::vector<std::string> expected = {"one.txt"};
    for (const std::string& entry : SourceTreeEntries("tree"))
        expected.push_back(entry);
    expected.push_back("two.txt");
    ASSERT_EQ(names, expected);

    for (std::size_t index = 0; index < headers.size(); ++index) {
        const zip::TZipHeader& header = headers[index];
        SCOPED_TRACE(names[index]);
        EXPECT_EQ(header.MadeByVersion, 20);
        EXPECT_EQ(header.Flag, zip::FLAG_UTF8);
        if (names[index].ends_with('/')) {
            // A folder entry as every ZIP tool writes one: stored, empty, the folder bit.
            EXPECT_EQ(header.CompressionMethod, zip::zcStored);
            EXPECT_EQ(header.CompressedSize, 0u);
            EXPECT_EQ(header.UncompressedSize, 0u);
            EXPECT_EQ(header.CRC32, 0u);
            EXPECT_EQ(header.ExternalAttributes, 0x10u);
        } else {
            EXPECT_EQ(header.CompressionMethod, zip::zcDeflate);
            EXPECT_EQ(header.ExternalAttributes & 0x10u, 0u);
        }
    }
    // The folder's own time, not the clock's: its year (bits 25 and up) counts from 1980.
    const auto bin = std::find(names.begin(), names.end(), "tree/bin/") - names.begin();
    EXPECT_EQ(headers[static_cast<std::size_t>(bin)].ModifiedDateTime >> 25, 2001u - 1980u);
}

TEST_F(PackFolder, UnpackGivesTheTreeBackByteForByte)
{
    const std::string archive = Dir / "out.zip";
    commands::PackFiles(archive, {Tree});
    commands::UnpackArchive(archive, Dir / "dest");
    EXPECT_EQ(TreeContents(Dir / "dest"), TreeContents(Dir / "src"));
    // Empty folders come back too.
    EXPECT_TRUE(fs::is_directory(PathOf(HostPath(Dir / "dest", "tree/empty/deeper"))));
    EXPECT_TRUE(fs::is_directory(PathOf(HostPath(Dir / "dest", "tree/bin/lib"))));
}

TEST_F(PackFolder, EverySpellingOfTheFolderPacksTheSameEntries)
{
    const std::string spellings[] = {Tree, Tree + platform::PATH_DELIMITER,
                                     HostPath(Tree, "bin/..") + platform::PATH_DELIMITER};
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        commands::PackFiles(Dir / "out.zip", {spelling});
        EXPECT_EQ(NamesIn(Dir / "out.zip"), SourceTreeEntries("tree"));
    }
}

TEST_F(PackFolder, BytesToPackCountsTheFilesInsideFolders)
{
    std::int64_t treeBytes = 0;
    for (const auto& [path, bytes] : SourceTreeItems())
        treeBytes += static_cast<std::int64_t>(bytes.size());
    EXPECT_EQ(commands::BytesToPack({File("one.txt", "12345"), Tree, Dir / "missing.txt"}), 5 + treeBytes);
    // An archive inside the tree is no part of what a pack into it reads.
    const std::string archive = HostPath(Tree, "out.zip");
    commands::PackFiles(archive, {Tree});
    EXPECT_EQ(commands::BytesToPack({Tree}, archive), treeBytes);
}

TEST_F(PackFolder, FailingLineAfterAFolderChangesNothing)
{
    ExpectPackFailsChangingNothing({"missing_file_after_a_folder", "$/one.txt\n$/src/tree\n$/three.txt",
                                    "Cannot open file \"$/three.txt\". " + MissingFileText()},
                                   {"src"});
}

TEST_F(PackFolder, DestinationInsideThePackedFolderIsLeftOutOfItEveryTime)
{
    const std::string archive = HostPath(Tree, "out.zip");
    // Not there yet the first time; there the second time, and left out as a part of the tree.
    for (int run = 1; run <= 2; ++run) {
        ASSERT_EQ(ErrorOf([&] { commands::PackFiles(archive, {Tree}); }), "no error") << run;
        EXPECT_EQ(NamesIn(archive), SourceTreeEntries("tree")) << run;
    }
    EXPECT_EQ(FolderNames(Tree).size(), 8u); // the tree's seven names and out.zip: no temporary file
    // A source line that names the destination is still refused before anything is read,
    // also beside the folder that holds it.
    const platform::TBytes packed = ReadFileBytes(archive);
    EXPECT_EQ(ErrorOf([&] { commands::PackFiles(archive, {Tree, archive}); }),
              "Cannot open file \"" + archive +
                  "\". The process cannot access the file because it is being used by another process");
    EXPECT_EQ(ReadFileBytes(archive), packed);
}

TEST_F(PackFolder, TemporaryFilesOfTheDestinationAreLeftOutOnlyBesideIt)
{
    const std::string archive = HostPath(Tree, "out.zip");
    // A pack into the archive that was killed left its temporary file; another one is
    // writing it right now.
    std::string leftover;
    {
        zip::TReplacementFile killed(archive);
        killed.Stream().WriteBuffer("unfinished", 10);
        leftover = killed.Keep();
    }
    zip::TReplacementFile running(archive);
    running.Stream().WriteBuffer("being written", 13);
    // Names that only look like such files are the operator's, and so is a copy of the
    // leftover in another folder.
    const std::vector<std::string> lookalikes = {".out.zip.notes.part", ".a.txt.0123abcd.part", ".out.zip.old",
                                                 "bin/" + leftover};
    for (const std::string& name : lookalikes)
        WriteFileText(HostPath(Tree, name), "the operator's");
    ASSERT_EQ(ErrorOf([&] { commands::PackFiles(archive, {Tree}); }), "no error");
    std::vector<std::string> expected = SourceTreeEntries("tree");
    for (const std::string& name : lookalikes)
        expected.push_back("tree/" + name);
    std::vector<std::string> names = NamesIn(archive);
    std::sort(expected.begin(), expected.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(fs::exists(PathOf(HostPath(Tree, leftover))));
}

// An install into the folder keeps its record at the folder's top; one it could not trust
// is set aside there. Neither is part of the installation the folder holds, in any case;
// the same names further down are files like any other.
TEST_F(PackFolder, InstallRecordsAtTheTopOfTheTreeAreLeftOut)
{
    for (const char* name : {".compactador-install", ".COMPACTADOR-INSTALL.REJECTED", "bin/.compactador-install",
                             "bin/.Compactador-Install.rejected"})
        WriteFileText(HostPath(Tree, name), "record");
    std::filesystem::create_directories(PathOf(HostPath(Tree, "empty/.compactador-install")));
    const std::string archive = Dir / "out.zip";
    ASSERT_EQ(ErrorOf([&] { commands::PackFiles(archive, {Tree}); }), "no error");
    std::vector<std::string> expected = SourceTreeEntries("tree");
    for (const char* name : {"tree/bin/.compactador-install", "tree/bin/.Compactador-Install.rejected",
                             "tree/empty/.compactador-install/"})
        expected.push_back(name);
    std::vector<std::string> names = NamesIn(archive);
    std::sort(expected.begin(), expected.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
}

TEST_F(PackFolder, DeepTreePacksWithFewFilesOpen)
{
    constexpr int DEPTH = 300;
    std::string deepPath = "deep";
    for (int level = 1; level < DEPTH; ++level)
        deepPath += "/d";
    const std::string archive = Dir / "deep.zip";
    {
        const platform::fixtures::TOpenFileLimit limit(32);
        if (!limit.Lowered())
            GTEST_SKIP() << "the host has no small limit of open files to lower";
        fs::create_directories(PathOf(HostPath(Dir / "src", deepPath)));
        WriteFileText(HostPath(Dir / "src", deepPath + "/bottom.txt"), "bottom");
        ASSERT_EQ(ErrorOf([&] { commands::PackFiles(archive, {InDir("$/src/deep")}); }), "no error");
        EXPECT_EQ(commands::BytesToPack({InDir("$/src/deep")}), 6);
    }
    const std::vector<std::string> names = NamesIn(archive);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(DEPTH + 1));
    EXPECT_EQ(names.front(), "deep/");
    EXPECT_EQ(names[DEPTH - 1], deepPath + "/");
    EXPECT_EQ(names.back(), deepPath + "/bottom.txt");
}

// The threaded pack must give the entries that adding each folder and file of the walk one
// by one gives: stored, byte for byte; with Deflate, whose data may differ in size, the
// same directory but for compressed sizes and offsets.
TEST_F(PackFolder, PackingOnEveryCoreEqualsAddingEachItemOneByOne)
{
    WriteFileBytes(HostPath(Tree, "bin/large.log"), platform::TBytes(3 * 1024 * 1024 + 17, 'x'));
    for (const zip::TZipCompression method : {zip::zcDeflate, zip::zcStored}) {
        const auto pack = [&](const std::function<void(zip::TZipFile&)>& add) {
            platform::TMemoryStream archive;
            zip::TZipFile zip;
            zip.Open(archive, zip::zmWrite);
            add(zip);
            zip.Close();
            return archive.Bytes();
        };
        const platform::TBytes threaded = pack([&](zip::TZipFile& zip) { zip.AddFiles({Tree}, method); });
        const platform::TBytes oneByOne = pack([&](zip::TZipFile& zip) {
            for (const zip::TPackItem& item : zip::PackItemsOf({Tree})) {
                if (item.Kind == zip::TPackItem::TKind::Folder)
                    zip.AddFolder(item.Path, item.EntryName);
                else
                    zip.Add(item.Path, item.EntryName, method);
            }
        });
        if (method == zip::zcStored) {
            EXPECT_EQ(threaded, oneByOne);
            continue;
        }
        const auto directory = [](const platform::TBytes& bytes) {
            platform::TMemoryStream archive(bytes);
            zip::TZipFile zip;
            zip.Open(archive, zip::zmRead);
            std::vector<zip::TZipHeader> headers = zip.FileInfos();
            for (zip::TZipHeader& header : headers)
                header.CompressedSize = header.LocalHeaderOffset = 0;
            return headers;
        };
        EXPECT_EQ(directory(threaded), directory(oneByOne));
    }
}

TEST_F(PackFolder, AddFolderNamesTheEntryAndRefusesWhatIsNoFolder)
{
    platform::TMemoryStream stream;
    zip::TZipFile zip;
    zip.Open(stream, zip::zmWrite);
    zip.AddFolder(Tree);
    zip.AddFolder(Tree, "update/bin");
    EXPECT_EQ(zip.FileNames(), (std::vector<std::string>{"tree/", "update/bin/"}));
    const std::string file = HostPath(Tree, "a.txt");
    EXPECT_EQ(ErrorOf([&] { zip.AddFolder(file); }),
              "Cannot open file \"" + file + "\". " +
                  platform::FailureReasonText(platform::NotAFolderFailure(file)));
    EXPECT_EQ(ErrorOf([&] { zip.AddFolder(Dir / "missing"); }),
              "Cannot open file \"" + (Dir / "missing") + "\". " + MissingFileText());
    EXPECT_EQ(ErrorOf([&] { zip.AddFolder(""); }), "File name must not be empty");
    EXPECT_EQ(zip.FileCount(), 2);
}
