// compactador-cli unpack killed at every step that changes the folder or the record, one
// step after another until a run gets through (the install's test hook,
// commands/install_test_hook.h, at "any:N"), and the recovery by the next unpack killed in
// turn at each of its own steps: whatever the kills, the folder ends exactly as the old
// installation or exactly as the new one, hidden files included, with nothing of the
// install's own left behind.
#include "commands/install_record.h"
#include "platform/file_system.h"
#include "support/killed_install.h"
#include "support/raw_archive.h"
#include "support/test_support.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Far more steps than the fixture's install and recovery take: a sweep that reaches it
// has stopped making progress.
constexpr int MAX_STEPS = 200;

class KillSweep : public ::testing::Test {
protected:
    // The update replaces a file, adds one beside it and one in a new folder, and leaves a
    // file of the installation alone.
    void SetUp() override
    {
        WriteFileBytes(FTemp / "update.zip",
                       BuildArchive({DeflatedEntry("replaced.txt", "new replaced"), StoredEntry("added.txt", "added"),
                                     DeflatedEntry("newdir/file.txt", RandomBytes(3000, 7))}));
        WriteFileBytes(FTemp / "empty.zip", BuildArchive({}));
        InstallOldVersion();
        FOld = SnapshotOf(Destination());
        ASSERT_EQ(Unpack("update.zip").ExitCode, 0);
        FNew = SnapshotOf(Destination());
        ASSERT_NE(FOld, FNew);
    }

    void InstallOldVersion() const
    {
        fs::remove_all(Destination());
        for (const char* name : {"replaced.txt", "kept.txt"}) {
            const std::string path = HostPath(FTemp.Path() / "dest", name);
            fs::create_directories(PathOf(path).parent_path());
            WriteFileText(path, std::string("installed ") + name);
            platform::SetFileLastWriteTime(path, 1614834369);
        }
    }

    fs::path Destination() const { return FTemp.Path() / "dest"; }

    TCommandResult Unpack(const std::string& archive, int killAtStep = 0) const
    {
        return UnpackKilledAt(FTemp.Path(), archive, killAtStep == 0 ? "" : "any:" + std::to_string(killAtStep));
    }

    // Installs the old version, then the update killed at its step-th step: whether it
    // was killed (false: it got through).
    bool KillInstallAt(int step) const
    {
        InstallOldVersion();
        const TCommandResult run = Unpack("update.zip", step);
        EXPECT_TRUE(run.ExitCode == 0 || run.ExitCode == KILLED_EXIT_CODE) << step << ": " << run.Errors;
        return run.ExitCode == KILLED_EXIT_CODE;
    }

    // The next unpack, of an archive with nothing in it, recovers what was left; then the
    // installation is exactly the old or the new one.
    void ExpectRecoveredToOldOrNew(const std::string& what) const
    {
        const TCommandResult next = Unpack("empty.zip");
        ASSERT_EQ(next.ExitCode, 0) << what << ": " << next.Errors;
        const TTreeSnapshot now = SnapshotOf(Destination());
        EXPECT_TRUE(now == FOld || now == FNew) << what << ": " << ::testing::PrintToString(now);
    }

    TTempDir FTemp;
    TTreeSnapshot FOld;
    TTreeSnapshot FNew;
};

TEST_F(KillSweep, EveryStepOfAnInstallIsFinishedOrUndoneByTheNextUnpack)
{
    int step = 1;
    for (; step < MAX_STEPS && KillInstallAt(step); ++step)
        ExpectRecoveredToOldOrNew("killed at step " + std::to_string(step));
    ASSERT_LT(step, MAX_STEPS);
    // The run that got through installed the update.
    EXPECT_EQ(SnapshotOf(Destination()), FNew);
    // Every kind of step was reached: the sweep covers more than a handful.
    EXPECT_GT(step, 15);
}

TEST_F(KillSweep, EveryStepOfARecoveryIsFinishedOrUndoneByTheRunAfterIt)
{
    for (int step = 1; step < MAX_STEPS && KillInstallAt(step); ++step) {
        int recoveryStep = 1;
        for (; recoveryStep < MAX_STEPS; ++recoveryStep) {
            if (recoveryStep > 1) {
                ASSERT_TRUE(KillInstallAt(step));
            }
            const TCommandResult recovery = Unpack("empty.zip", recoveryStep);
            if (recovery.ExitCode == 0)
                break;
            ASSERT_EQ(recovery.ExitCode, KILLED_EXIT_CODE) << recovery.Errors;
            ExpectRecoveredToOldOrNew("killed at step " + std::to_string(step) + ", its recovery at step " +
                                      std::to_string(recoveryStep));
        }
        ASSERT_LT(recoveryStep, MAX_STEPS);
        const TTreeSnapshot now = SnapshotOf(Destination());
        EXPECT_TRUE(now == FOld || now == FNew) << step;
    }
}

} // namespace
