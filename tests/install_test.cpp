// The unpack command as an all-or-nothing install over an installed folder: a failure at any
// entry, or a cancel before the moves, leaves the folder exactly as it was and reports what
// extracting entry by entry would have reported first; a success leaves what extracting
// entry by entry leaves, with no file of the install's own behind.
#include "commands/archive_commands.h"
#include "commands/install_record.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/text_format.h"
#include "support/extraction_fixture.h"
#include "support/file_tree.h"
#include "support/tree_snapshot.h"
#include "zip/format/zip_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A time long past, so that a file the install touched shows.
constexpr std::int64_t INSTALLED_TIME = 1614834369;

class Install : public ExtractionIntoDest {
protected:
    // The installation the updates go over: files at the top and in a folder, a folder
    // with a file, a read-only file.
    void SetUp() override
    {
        for (const char* name : {"readme.txt", "app/program.bin", "docs/guide.txt", "locked.txt"}) {
            fs::create_directories(PathOf(Target(name)).parent_path());
            WriteFileText(Target(name), std::string("installed ") + name);
            ASSERT_TRUE(platform::SetFileLastWriteTime(Target(name), INSTALLED_TIME));
        }
        MakeReadOnly(Target("locked.txt"));
    }

    void TearDown() override
    {
        // The temporary folder's own clean-up cannot remove a read-only file on Windows.
        std::error_code ignored;
        for (const auto& item : fs::recursive_directory_iterator(PathOf(Destination()), ignored))
            fs::permissions(item.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }

    // What the install would leave behind beside the installation's own files.
    std::vector<std::string> LeftoversInDestination() const
    {
        std::vector<std::string> leftovers;
        for (const auto& [name, item] : ReadTree(PathOf(Destination()))) {
            const std::string leaf = fs::path(name).filename().string();
            if (leaf == commands::INSTALL_RECORD_NAME || leaf.ends_with(".part") || leaf.ends_with(".old"))
                leftovers.push_back(name);
        }
        return leftovers;
    }
};

TRawEntry ReadOnlyDosEntry(const std::string& name, const std::string& content)
{
    TRawEntry entry = StoredEntry(name, content);
    entry.MadeBy = MADE_BY_MSDOS;
    entry.ExternalAttributes = platform::DOS_READONLY;
    return entry;
}

// A name of the form the install's own files take beside target (and that installs of
// earlier versions took): ".<target>.<tag><suffix>".
std::string OwnLookingName(const std::string& target, const std::string& suffix)
{
    return "." + target + ".a1b2c3d4" + suffix;
}

TRawEntry DamagedEntry(const std::string& name, const std::string& content)
{
    TRawEntry entry = DeflatedEntry(name, content);
    entry.Crc ^= 1;
    return entry;
}

struct TFailureCase {
    const char* Name;
    std::vector<TRawEntry> Entries;
    // The entry refused for the record's name, which extracting entry by entry writes.
    std::string ReservedName;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TFailureCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Each update replaces and adds files, and makes folders, before the entry that fails.
const TFailureCase FAILURE_CASES[] = {
    {"DamagedLastEntry",
     {DeflatedEntry("readme.txt", "new readme"), DeflatedEntry("app/program.bin", "new program"),
      StoredEntry("new/deeper/file.txt", "new file"), DamagedEntry("last.txt", "damaged")},
     ""},
    {"ReadOnlyTarget",
     {DeflatedEntry("readme.txt", "new readme"), StoredEntry("new/file.txt", "new file"),
      StoredEntry("locked.txt", "new locked"), StoredEntry("after.txt", "after")},
     ""},
    {"FolderWhereAFileGoes",
     {DeflatedEntry("app/program.bin", "new program"), StoredEntry("new/", ""), StoredEntry("docs", "a file")},
     ""},
    {"ReadOnlyFirstOfTwoDuplicates",
     {DeflatedEntry("readme.txt", "new readme"), ReadOnlyDosEntry("twice.txt", "first"),
      StoredEntry("twice.txt", "second")},
     ""},
    {"FileOnTheWayToAFolder",
     {DeflatedEntry("readme.txt", "new readme"), StoredEntry("new", "a file"), StoredEntry("new/file.txt", "x")},
     ""},
    {"RecordNameAsAFile",
     {DeflatedEntry("readme.txt", "new readme"), StoredEntry(commands::INSTALL_RECORD_NAME, "mine")},
     commands::INSTALL_RECORD_NAME},
    {"RecordNameAsAFolderInOtherCase",
     {DeflatedEntry("readme.txt", "new readme"), StoredEntry(".Compactador-Install/file.txt", "mine")},
     ".Compactador-Install/file.txt"},
};

class InstallFailure : public Install, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(InstallFailure, LeavesTheInstallationAsItWasWithTheFirstFailure)
{
    const TFailureCase& c = GetParam();
    const std::string archive = WriteArchive(c.Entries);
    const TTreeSnapshot before = SnapshotOf(PathOf(Destination()));
    bool placing = false;

    const std::string message =
        ErrorOf([&] { commands::UnpackArchive(archive, Destination(), {}, [&] { placing = true; }); });
    EXPECT_EQ(SnapshotOf(PathOf(Destination())), before);
    EXPECT_FALSE(placing);
    if (!c.ReservedName.empty()) {
        EXPECT_EQ(message,
                  platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipEntryNameReserved), c.ReservedName));
        return;
    }
    // Extracting entry by entry stops with the same message, having changed files.
    ASSERT_NE(message, "no error");
    zip::TZipFile engine;
    engine.Open(archive, zip::zmRead);
    EXPECT_EQ(ErrorOf([&] { engine.ExtractAll(Destination()); }), message);
    EXPECT_NE(SnapshotOf(PathOf(Destination())), before);
}

INSTANTIATE_TEST_SUITE_P(Updates, InstallFailure, ::testing::ValuesIn(FAILURE_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Install, CancelBeforeTheMovesChangesNothing)
{
    const std::vector<TRawEntry> entries = {DeflatedEntry("readme.txt", "new readme"),
                                            StoredEntry("new/file.txt", "new file"),
                                            DeflatedEntry("app/program.bin", "new program")};
    const std::string archive = WriteArchive(entries);
    const TTreeSnapshot before = SnapshotOf(PathOf(Destination()));
    // Cancelled on the last entry, once everything before it is staged.
    const zip::TZipProgressEvent cancelAtTheLast = [](zip::TZipFile&, const std::string& fileName,
                                                      const zip::TZipHeader&, std::int64_t) {
        if (platform::ExtractFileName(fileName) == "program.bin")
            throw platform::EAbort();
    };
    bool placing = false;
    EXPECT_EQ(ErrorOf([&] { commands::UnpackArchive(archive, Destination(), cancelAtTheLast, [&] { placing = true; }); }),
              platform::SOperationAborted);
    EXPECT_FALSE(placing);
    EXPECT_EQ(SnapshotOf(PathOf(Destination())), before);
}

TEST_F(Install, SucceedsAsExtractingEntryByEntryWithNothingChangedBeforeTheMoves)
{
    const std::vector<TRawEntry> entries = {
        DeflatedEntry("readme.txt", "new readme"), StoredEntry("twice.txt", "first"),
        DeflatedEntry("app/program.bin", "new program"), StoredEntry("new/", ""),
        StoredEntry("new/deeper/file.txt", "new file"), StoredEntry("twice.txt", "second, which wins"),
        ReadOnlyDosEntry("new/locked.txt", "read-only")};
    const std::string archive = WriteArchive(entries);
    // A replaced file keeps its permission bits (where the host has them).
    const fs::perms readmePerms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(PathOf(Target("readme.txt")), readmePerms);
    const fs::perms readmeBefore = fs::status(PathOf(Target("readme.txt"))).permissions();
    const TTreeSnapshot before = SnapshotOf(PathOf(Destination()));
    std::vector<std::string> progressed;
    const zip::TZipProgressEvent onProgress = [&](zip::TZipFile&, const std::string& fileName, const zip::TZipHeader&,
                                                  std::int64_t) { progressed.push_back(fileName); };
    int placings = 0;
    std::size_t progressBeforePlacing = 0;
    const auto onPlacing = [&] {
        ++placings;
        progressBeforePlacing = progressed.size();
        // Everything is staged, no file of the installation changed yet. (The install's
        // record, held by it, is not read: Windows lets nobody else open it.)
        for (const auto& [name, item] : before) {
            const fs::path path = PathOf(HostPath(Destination(), name));
            if (item.Kind != fs::file_type::regular)
                continue;
            EXPECT_EQ(ReadFileBytes(Utf8Of(path)), item.Bytes) << name;
            EXPECT_EQ(fs::last_write_time(path), item.Modified) << name;
            EXPECT_EQ(fs::status(path).permissions(), item.Permissions) << name;
        }
    };

    // Each file placed is two steps (its move, then the removal of what it replaced),
    // followed in order after the point of no return.
    std::vector<std::size_t> stepsDone;
    std::multiset<std::string> placedPaths;
    const commands::TPlacingEvent onPlaced = [&](const std::string& path, std::size_t done, std::size_t count) {
        EXPECT_EQ(placings, 1);
        EXPECT_EQ(count, 10u);
        stepsDone.push_back(done);
        placedPaths.insert(path);
    };

    ASSERT_EQ(ErrorOf([&] { commands::UnpackArchive(archive, Destination(), onProgress, onPlacing, onPlaced); }),
              "no error");
    EXPECT_EQ(stepsDone, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    std::multiset<std::string> eachTwice;
    for (const char* name : {"readme.txt", "twice.txt", "app/program.bin", "new/deeper/file.txt", "new/locked.txt"})
        eachTwice.insert({Target(name), Target(name)});
    EXPECT_EQ(placedPaths, eachTwice);
    EXPECT_EQ(placings, 1);
    EXPECT_EQ(progressBeforePlacing, progressed.size());
    EXPECT_EQ(progressed.back(), Target("new/locked.txt"));
    EXPECT_EQ(LeftoversInDestination(), std::vector<std::string>{});
    EXPECT_EQ(ReadFileText(Target("twice.txt")), "second, which wins");
    EXPECT_EQ(fs::status(PathOf(Target("readme.txt"))).permissions(), readmeBefore);
    const auto installed = ReadTree(PathOf(Destination()));

    // The same update extracted entry by entry over the same installation.
    const std::string other = FTemp / "other";
    fs::copy(PathOf(Destination()), PathOf(other), fs::copy_options::recursive);
    TearDown();
    fs::remove_all(PathOf(Destination()));
    SetUp();
    ExtractAll(entries);
    const auto extracted = ReadTree(PathOf(Destination()));
    ASSERT_EQ(TreeNames(installed), TreeNames(extracted));
    for (const auto& [name, item] : installed) {
        EXPECT_EQ(item.Bytes, extracted.at(name).Bytes) << name;
        if (!item.IsFolder) {
            EXPECT_EQ(item.ModifiedSeconds, extracted.at(name).ModifiedSeconds) << name;
        }
    }
    EXPECT_EQ(fs::status(PathOf(Target("new/locked.txt"))).permissions(),
              fs::status(PathOf(HostPath(other, "new/locked.txt"))).permissions());
}

// A file that takes a new target's name before the moves is replaced all the same, going
// aside; a file named as an install's aside file would be is nobody's business of the
// install's.
TEST_F(Install, AFileThatTurnsUpBeforeTheMovesIsReplacedAndAFileOfTheAsideNameIsLeftAlone)
{
    const std::string staleAside = Target(OwnLookingName("new.txt", ".old"));
    WriteFileText(staleAside, "someone's own");
    const std::string archive = WriteArchive({StoredEntry("new.txt", "from the update"), StoredEntry("b.txt", "b")});
    const auto turnsUp = [&] { WriteFileText(Target("new.txt"), "turned up meanwhile"); };
    ASSERT_EQ(ErrorOf([&] { commands::UnpackArchive(archive, Destination(), {}, turnsUp); }), "no error");
    EXPECT_EQ(ReadFileText(Target("new.txt")), "from the update");
    EXPECT_EQ(ReadFileText(staleAside), "someone's own");
    EXPECT_EQ(LeftoversInDestination(), std::vector<std::string>{OwnLookingName("new.txt", ".old")});
}

// An empty destination is taken for one the install made: its targets get no look, and
// a file that takes a target's name before the moves is still set aside, not lost.
TEST_F(Install, InAnEmptyDestinationAFileThatTurnsUpBeforeTheMovesIsReplacedAllTheSame)
{
    const std::string fresh = Target("fresh");
    fs::create_directories(PathOf(fresh));
    const std::string archive = WriteArchive({StoredEntry("new.txt", "from the update"), StoredEntry("b.txt", "b")});
    const auto turnsUp = [&] { WriteFileText(HostPath(fresh, "new.txt"), "turned up meanwhile"); };
    ASSERT_EQ(ErrorOf([&] { commands::UnpackArchive(archive, fresh, {}, turnsUp); }), "no error");
    EXPECT_EQ(ReadFileText(HostPath(fresh, "new.txt")), "from the update");
    EXPECT_EQ(ReadFileText(HostPath(fresh, "b.txt")), "b");
    EXPECT_EQ(ReadTree(PathOf(fresh)).size(), 2u);
}

// Undoing the moves puts a new file back beside its target and brings no file of its
// unchecked aside name into its place.
TEST_F(Install, AFailedMoveUndoesTheNewFilesLeavingAFileOfTheirAsideNameAlone)
{
    WriteFileText(Target(OwnLookingName("new.txt", ".old")), "someone's own");
    const std::string archive = WriteArchive({StoredEntry("new.txt", "new"), StoredEntry("readme.txt", "new readme")});
    const TTreeSnapshot before = SnapshotOf(PathOf(Destination()));
    // The staged readme goes missing: its move into place fails after new.txt is in.
    const auto loseStagedReadme = [&] {
        for (const auto& [name, item] : ReadTree(PathOf(Destination())))
            if (name.starts_with(".readme.txt.") && name.ends_with(".part"))
                fs::remove(PathOf(Target(name)));
    };
    EXPECT_NE(ErrorOf([&] { commands::UnpackArchive(archive, Destination(), {}, loseStagedReadme); }), "no error");
    EXPECT_EQ(SnapshotOf(PathOf(Destination())), before);
}

// An update packed from a folder where a killed install left its files holds entries named
// as an install names its own: each is installed with its own bytes, as any other entry.
TEST_F(Install, EntriesNamedLikeAnInstallsOwnFilesAreInstalledWithTheirOwnBytes)
{
    const std::vector<TRawEntry> entries = {
        StoredEntry(OwnLookingName("readme.txt", ".part"), "a leftover staged file"),
        StoredEntry("readme.txt", "new readme"),
        StoredEntry(OwnLookingName("readme.txt", ".old"), "a leftover old file"),
        StoredEntry(".readme.txt.0123456789abcdef-0.part", "another leftover"),
        StoredEntry(".readme.txt.0123456789abcdef-1.old", "and another")};
    ASSERT_EQ(ErrorOf([&] { commands::UnpackArchive(WriteArchive(entries), Destination()); }), "no error");
    for (const TRawEntry& entry : entries)
        EXPECT_EQ(ReadFileBytes(Target(entry.Name)), entry.Data) << entry.Name;
    EXPECT_EQ(LeftoversInDestination().size(), 4u);
}

// Names that differ only in letter case are two files on Linux and one on Windows, which
// takes them for one: there the later entry wins, as extracting one by one would have it,
// into a new folder and over a copy alike.
TEST_F(Install, NamesThatDifferOnlyInCaseAreOneTargetWhereTheHostTakesThemForOne)
{
    const std::string archive = WriteArchive(
        {StoredEntry("new/Read.txt", "first"), StoredEntry("new/read.txt", "second"), StoredEntry("README.txt", "new")});
    for (const char* round : {"into a new folder", "over a copy"}) {
        ASSERT_EQ(ErrorOf([&] { commands::UnpackArchive(archive, Destination()); }), "no error") << round;
        std::size_t filesInNew = 0;
        for (const auto& item : fs::directory_iterator(PathOf(Target("new"))))
            filesInNew += item.is_regular_file() ? 1 : 0;
#ifdef _WIN32
        EXPECT_EQ(filesInNew, 1u) << round;
        EXPECT_EQ(ReadFileText(Target("new/read.txt")), "second") << round;
        EXPECT_EQ(ReadFileText(Target("readme.txt")), "new") << round;
#else
        EXPECT_EQ(filesInNew, 2u) << round;
        EXPECT_EQ(ReadFileText(Target("new/Read.txt")), "first") << round;
        EXPECT_EQ(ReadFileText(Target("new/read.txt")), "second") << round;
        EXPECT_EQ(ReadFileText(Target("readme.txt")), "installed readme.txt") << round;
        EXPECT_EQ(ReadFileText(Target("README.txt")), "new") << round;
#endif
        EXPECT_EQ(LeftoversInDestination(), std::vector<std::string>{}) << round;
    }
}

TEST_F(Install, AFailureInAMissingDestinationLeavesNoFolder)
{
    const std::string archive = WriteArchive({StoredEntry("a/b.txt", "b"), DamagedEntry("c.txt", "c")});
    const std::string missing = FTemp / "missing";
    EXPECT_NE(ErrorOf([&] { commands::UnpackArchive(archive, missing); }), "no error");
    EXPECT_FALSE(fs::exists(PathOf(missing)));
}

} // namespace
