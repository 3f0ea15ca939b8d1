// compactador-cli unpack killed (SIGKILL, at exact steps through the install's test hook,
// commands/install_test_hook.h) while it stages or moves files, then the next unpack into
// the folder, of an archive with nothing in it: the installation is then exactly the old
// one or exactly the new one, with nothing of the install's own left behind.
#include "commands/install_record.h"
#include "platform/file_system.h"
#include "support/extraction_fixture.h"
#include "support/file_tree.h"
#include "support/killed_install.h"
#include "support/raw_archive.h"
#include "support/test_support.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The update replaces two files and adds one beside them and one in a new folder. A file
// replaced is one move where its old file swaps names with the new one, else two (the old
// one aside, the new one in): four moves in all, or six.
const bool SWAPS = TemporaryFoldersSwapNames();
const int MOVES = SWAPS ? 4 : 6;

class InterruptedInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFileBytes(FTemp / "update.zip",
                       BuildArchive({DeflatedEntry("readme.txt", "new readme"),
                                     DeflatedEntry("app/program.bin", RandomBytes(5000, 1)),
                                     StoredEntry("app/added.dat", "added"), StoredEntry("new/file.txt", "new file")}));
        WriteFileBytes(FTemp / "empty.zip", BuildArchive({}));
        InstallOldVersion();
        FOld = SnapshotOf(Destination());
        ASSERT_EQ(Unpack("update.zip").ExitCode, 0);
        FNew = SnapshotOf(Destination());
        InstallOldVersion();
    }

    void InstallOldVersion() const
    {
        fs::remove_all(Destination());
        for (const char* name : {"readme.txt", "app/program.bin", "app/kept.txt"}) {
            const std::string path = HostPath(FTemp / "dest", name);
            fs::create_directories(PathOf(path).parent_path());
            WriteFileText(path, std::string("installed ") + name);
            platform::SetFileLastWriteTime(path, 1614834369);
        }
    }

    fs::path Destination() const { return FTemp.Path() / "dest"; }

    TCommandResult Unpack(const std::string& archive, const std::string& killAt = "") const
    {
        return UnpackKilledAt(FTemp.Path(), archive, killAt);
    }

    // Killed at killAt, leaving its record behind.
    void KillUnpackAt(const std::string& killAt) const
    {
        const auto killed = Unpack("update.zip", killAt);
        ASSERT_EQ(killed.ExitCode, KILLED_EXIT_CODE) << killAt << ": " << killed.Errors;
        ASSERT_TRUE(fs::exists(Destination() / commands::INSTALL_RECORD_NAME)) << killAt;
    }

    // The next unpack into the folder recovers the install, then installs an empty archive.
    void RunNextUnpack() const
    {
        const auto next = Unpack("empty.zip");
        ASSERT_EQ(next.ExitCode, 0) << next.Errors;
        EXPECT_EQ(next.Errors, "");
    }

    TTempDir FTemp;
    TTreeSnapshot FOld;
    TTreeSnapshot FNew;
};

class KilledWhileMoving : public InterruptedInstall, public ::testing::WithParamInterface<std::string> {};

TEST_P(KilledWhileMoving, NextUnpackFinishesTheInstallWhenEveryStagedFileIsThere)
{
    KillUnpackAt(GetParam());
    RunNextUnpack();
    EXPECT_EQ(SnapshotOf(Destination()), FNew);
}

class KilledBeforeTheLastMove : public KilledWhileMoving {};

TEST_P(KilledBeforeTheLastMove, NextUnpackUndoesTheInstallWhenAStagedFileIsGone)
{
    KillUnpackAt(GetParam());
    // The new folder's file is moved in last (a staged name elsewhere may hold an old file
    // that swapped names with its new one).
    const std::vector<std::string> staged = PartFilesBelow(Destination() / "new");
    ASSERT_EQ(staged.size(), 1u);
    fs::remove(PathOf(staged.front()));
    RunNextUnpack();
    EXPECT_EQ(SnapshotOf(Destination()), FOld);
}

std::vector<std::string> MoveSteps()
{
    std::vector<std::string> steps;
    for (int move = 1; move <= MOVES; ++move)
        steps.push_back("move:" + std::to_string(move));
    return steps;
}

std::string StepName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    name.replace(name.find(':'), 1, "_");
    return name;
}

// Also once every file is in place, before the old ones are removed: nothing is staged then.
INSTANTIATE_TEST_SUITE_P(Steps, KilledWhileMoving,
                         ::testing::ValuesIn([] {
                             std::vector<std::string> steps = MoveSteps();
                             steps.push_back("placed:1");
                             return steps;
                         }()),
                         StepName);
INSTANTIATE_TEST_SUITE_P(Steps, KilledBeforeTheLastMove, ::testing::ValuesIn(MoveSteps()), StepName);

class KilledWhileStaging : public InterruptedInstall, public ::testing::WithParamInterface<std::string> {};

TEST_P(KilledWhileStaging, NextUnpackRemovesTheStagedFilesAndTheFoldersMade)
{
    KillUnpackAt(GetParam());
    EXPECT_FALSE(PartFilesBelow(Destination()).empty());
    RunNextUnpack();
    EXPECT_EQ(SnapshotOf(Destination()), FOld);
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledWhileStaging, ::testing::Values("staged:1", "staged:3", "staged:4"), StepName);

TEST_F(InterruptedInstall, TheNextUpdateIsInstalledOverARecoveredOne)
{
    KillUnpackAt("move:3");
    const auto next = Unpack("update.zip");
    ASSERT_EQ(next.ExitCode, 0) << next.Errors;
    EXPECT_EQ(SnapshotOf(Destination()), FNew);
}

// The recovery itself killed, then recovered by the run after it.
struct TKilledRecovery {
    const char* Name;
    const char* FirstKill;
    bool LoseAStagedFile;
    const char* SecondKill;
    bool EndsNew;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TKilledRecovery& c, std::ostream* os)
{
    *os << c.Name;
}

// Where names swap: killed before added.dat moved in (move 3 of 4), both replaced files
// swapped already; finishing takes two moves, undoing two swaps back (the lost file was
// never moved).
const TKilledRecovery KILLED_SWAPPING_RECOVERIES[] = {
    {"FinishingAtItsFirstMove", "move:3", false, "move:1", true},
    {"FinishingAtItsLastMove", "move:3", false, "move:2", true},
    {"UndoingAtItsFirstMove", "move:3", true, "undo:1", false},
    {"UndoingAtItsLastMove", "move:3", true, "undo:2", false},
};
// Else: killed before program.bin's new file moved in, its old one aside (move 4 of 6):
// finishing takes three moves, undoing four (the new readme back, the old readme back, the
// old program back).
const TKilledRecovery KILLED_RECOVERIES[] = {
    {"FinishingAtItsFirstMove", "move:4", false, "move:1", true},
    {"FinishingAtItsLastMove", "move:4", false, "move:3", true},
    {"UndoingAtItsFirstMove", "move:4", true, "undo:1", false},
    {"UndoingAtItsSecondMove", "move:4", true, "undo:2", false},
    {"UndoingAtItsLastMove", "move:4", true, "undo:3", false},
};

class KilledWhileRecovering : public InterruptedInstall, public ::testing::WithParamInterface<TKilledRecovery> {};

TEST_P(KilledWhileRecovering, TheRunAfterItEndsTheInstallAllTheSame)
{
    const TKilledRecovery& c = GetParam();
    KillUnpackAt(c.FirstKill);
    if (c.LoseAStagedFile) {
        ASSERT_TRUE(fs::exists(Destination() / "new"));
        const std::vector<std::string> lost = PartFilesBelow(Destination() / "new");
        ASSERT_EQ(lost.size(), 1u);
        fs::remove(PathOf(lost.front()));
    }
    const auto killed = Unpack("empty.zip", c.SecondKill);
    ASSERT_EQ(killed.ExitCode, KILLED_EXIT_CODE) << killed.Errors;
    RunNextUnpack();
    EXPECT_EQ(SnapshotOf(Destination()), c.EndsNew ? FNew : FOld);
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledWhileRecovering,
                         SWAPS ? ::testing::ValuesIn(KILLED_SWAPPING_RECOVERIES) : ::testing::ValuesIn(KILLED_RECOVERIES),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
