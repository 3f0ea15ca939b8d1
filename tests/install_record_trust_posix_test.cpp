// The install's record read back from a folder that other people and programs write to:
// a record that is not one an install wrote (damaged, foreign, reached through a second
// name, naming a way outside) is set aside and never acted on; one that reads well acts
// only on files that bear the marks it noted; a folder that is gone holds nothing of the
// install, and only a real failure stops a recovery, with a message that says so.
#include "commands/archive_commands.h"
#include "commands/install_errors.h"
#include "commands/install_record.h"
#include "platform/file_system.h"
#include "platform/text_format.h"
#include "support/extraction_fixture.h"
#include "support/killed_install.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr const char* TOKEN = "0123456789abcdef";

class RecordTrust : public ExtractionIntoDest {
protected:
    void SetUp() override
    {
        fs::create_directories(PathOf(Target("app")));
        WriteFileText(Target("settings.ini"), "operator's settings");
        WriteFileText(Target("app/program.bin"), "installed program");
        FUpdate = WriteArchive({StoredEntry("app/program.bin", "new program"), StoredEntry("added.txt", "added")});
    }

    std::string RecordPath() const { return Target(commands::INSTALL_RECORD_NAME); }
    std::string RejectedPath() const { return Target(commands::REJECTED_RECORD_NAME); }

    void WriteRecord(const std::string& text) const { WriteFileText(RecordPath(), text); }

    std::string Unpack() const
    {
        return ErrorOf([&] { commands::UnpackArchive(FUpdate, Destination()); });
    }

    std::string UntrustedMessage() const
    {
        return platform::FormatText(commands::SInstallRecordUntrusted, Destination(), RejectedPath());
    }

    // The unpack refuses the record, sets it aside unchanged and changes nothing else;
    // the next unpack installs the update.
    void ExpectSetAsideThenInstalled(const std::string& record)
    {
        const TTreeSnapshot before = SnapshotOf(PathOf(Destination()));
        EXPECT_EQ(Unpack(), UntrustedMessage());
        TTreeSnapshot expected = before;
        expected[commands::REJECTED_RECORD_NAME] = expected[commands::INSTALL_RECORD_NAME];
        expected.erase(commands::INSTALL_RECORD_NAME);
        EXPECT_EQ(SnapshotOf(PathOf(Destination())), expected);
        EXPECT_EQ(ReadFileText(RejectedPath()), record);
        EXPECT_EQ(Unpack(), "no error");
        EXPECT_EQ(ReadFileText(Target("app/program.bin")), "new program");
        EXPECT_EQ(ReadFileText(Target("settings.ini")), "operator's settings");
        EXPECT_FALSE(fs::exists(PathOf(RecordPath())));
    }

    std::string FUpdate;
};

std::string Header()
{
    return std::string("compactador-install\t2\t") + TOKEN + "\n";
}

struct TDamagedRecord {
    const char* Name;
    std::string Text;
};

[[maybe_unused]] void PrintTo(const TDamagedRecord& c, std::ostream* os)
{
    *os << c.Name;
}

const TDamagedRecord DAMAGED_RECORDS[] = {
    {"WrongHeader", "compactador-install\t3\t0123456789abcdef\nstage\t0\tsettings.ini\n"},
    {"TokenNotHex", "compactador-install\t2\t../../etc/passw\n"},
    {"EarlierFormat", "compactador-install 1\nstaged\tsettings.ini\t.x.part\t.y.old\nmoving\tsettings.ini\n"},
    {"ClimbsOut", Header() + "stage\t0\t../x\n"},
    {"Absolute", Header() + "stage\t0\t/etc/hosts\n"},
    {"BackslashName", Header() + "stage\t0\tapp\\..\\..\\x\n"},
    {"GarbageLine", Header() + "stage\t0\tadded.txt\nstaged 0 whatever\n"},
    {"UnknownStep", Header() + "remove\t0\tsettings.ini\n"},
    {"NumberNotBegun", Header() + "stage\t0\tadded.txt\nstaged\t1\t1:2:3\n"},
    {"NumberOutOfOrder", Header() + "stage\t1\tadded.txt\n"},
    {"MarkMalformed", Header() + "stage\t0\tadded.txt\nstaged\t0\t1:2\n"},
    {"MarkWithANegativeSize", Header() + "stage\t0\tadded.txt\nstaged\t0\t1:2:-3\n"},
    {"PlacingWithAFileUnstaged", Header() + "stage\t0\tadded.txt\nplacing\n"},
    {"MovingBeforePlacing", Header() + "stage\t0\tadded.txt\nstaged\t0\t1:2:3\nmoving\t0\t-\n"},
    {"LinesAfterPadding", Header() + std::string(40, '\0') + "placing\n"},
    {"PaddingOnly", std::string(64, '\0')},
    {"FolderCountPastItsWay", Header() + "folder\t3\tnew/deeper\n"},
};

class DamagedRecord : public RecordTrust, public ::testing::WithParamInterface<TDamagedRecord> {};

TEST_P(DamagedRecord, IsSetAsideAndNeverActedOn)
{
    WriteRecord(GetParam().Text);
    ExpectSetAsideThenInstalled(GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedRecord, ::testing::ValuesIn(DAMAGED_RECORDS),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RecordTrust, ARecordThatIsAHardLinkToAnotherFileIsNeitherWrittenNorActedOn)
{
    const std::string outside = FTemp / "outside.txt";
    WriteFileText(outside, "someone else's file");
    ASSERT_EQ(::link(outside.c_str(), RecordPath().c_str()), 0);
    ExpectSetAsideThenInstalled("someone else's file");
    EXPECT_EQ(ReadFileText(outside), "someone else's file");
}

TEST_F(RecordTrust, ASparseRecordFarLargerThanAnyInstallWritesIsSetAside)
{
    WriteRecord(Header());
    fs::resize_file(PathOf(RecordPath()), 50LL * 1024 * 1024 * 1024);
    EXPECT_EQ(Unpack(), UntrustedMessage());
    EXPECT_TRUE(fs::exists(PathOf(RejectedPath())));
    EXPECT_EQ(Unpack(), "no error");
}

TEST_F(RecordTrust, AWayThroughALinkOutsideTheFolderIsSetAside)
{
    const std::string outside = FTemp / "elsewhere";
    fs::create_directories(PathOf(outside));
    WriteFileText(HostPath(outside, "x"), "outside");
    fs::create_directory_symlink(PathOf(outside), PathOf(Target("link")));
    const std::string record = Header() + "stage\t0\tlink/x\n";
    WriteRecord(record);
    EXPECT_EQ(Unpack(), UntrustedMessage());
    EXPECT_EQ(ReadFileText(HostPath(outside, "x")), "outside");
}

// A record that reads well, written by hand to name the operator's files: a recovery acts
// only on files that bear the marks the record gives, and these bear none of them.
TEST_F(RecordTrust, AWellFormedRecordMovesOrRemovesNoFileItDidNotMake)
{
    const std::string planted = HostPath(Destination(), std::string(".settings.ini.") + TOKEN + "-0.part");
    WriteFileText(planted, "planted bytes");
    const std::string forged[] = {
        // Placed, it says: undoing would move the operator's file away and remove it.
        Header() + "stage\t0\tsettings.ini\nstaged\t0\t1:2:3\nplacing\nmoving\t0\t-\nundoing\n",
        // Staged and placing: finishing would move the planted file over the operator's.
        Header() + "stage\t0\tsettings.ini\nstaged\t0\t1:2:13\nplacing\n",
        // Complete, with the operator's file set aside: its removal.
        Header() + "stage\t0\tsettings.ini\nstaged\t0\t1:2:3\nplacing\nmoving\t0\t4:5:19\ncomplete\n",
    };
    for (const std::string& record : forged) {
        WriteRecord(record);
        EXPECT_EQ(Unpack(), "no error");
        EXPECT_EQ(ReadFileText(Target("settings.ini")), "operator's settings");
        EXPECT_EQ(ReadFileText(planted), "planted bytes");
    }
}

TEST_F(RecordTrust, ALastLineCutShortByAKillIsPassedOver)
{
    WriteRecord(Header() + "stage\t0\tadded.txt\nstag");
    EXPECT_EQ(Unpack(), "no error");
    EXPECT_EQ(ReadFileText(Target("added.txt")), "added");
    EXPECT_FALSE(fs::exists(PathOf(RejectedPath())));
}

// The folders of an install that was killed, removed by the operator (or by a recovery
// that was killed in turn): what is gone held nothing staged, and the next unpack goes on.
TEST_F(RecordTrust, AFolderThatIsGoneHoldsNothingOfTheInstall)
{
    const std::string update = FTemp / "other.zip";
    WriteFileBytes(update, BuildArchive({StoredEntry("new/deeper/file.txt", "new file")}));
    const TCommandResult killed = UnpackKilledAt(FTemp.Path(), update, "staged:1");
    ASSERT_EQ(killed.ExitCode, KILLED_EXIT_CODE) << killed.Errors;
    ASSERT_TRUE(fs::exists(PathOf(Target("new/deeper"))));
    fs::remove_all(PathOf(Target("new")));
    EXPECT_EQ(Unpack(), "no error");
    EXPECT_EQ(ReadFileText(Target("app/program.bin")), "new program");
    EXPECT_FALSE(fs::exists(PathOf(Target("new"))));
}

// A recovery that meets a real failure stops every install until it is mended, and says
// why: here the operator put a file of their own where the old one must go back.
TEST_F(RecordTrust, ARecoveryThatCannotEndTheInstallSaysWhyAndKeepsTheRecord)
{
    const std::string update = FUpdate;
    // Killed before added.txt moves in: the old program is set aside (it swapped names with
    // the new one, or was moved aside with the new one not in yet).
    const TCommandResult killed = UnpackKilledAt(FTemp.Path(), update, "move:2");
    ASSERT_EQ(killed.ExitCode, KILLED_EXIT_CODE) << killed.Errors;
    const std::string program = Target("app/program.bin");
    ASSERT_TRUE(!fs::exists(PathOf(program)) || ReadFileText(program) == "new program");
    // A staged file lost makes the recovery undo; the old program cannot go back.
    for (const std::string& part : PartFilesBelow(PathOf(Destination())))
        if (part.find("added.txt") != std::string::npos)
            fs::remove(PathOf(part));
    fs::remove(PathOf(program));
    WriteFileText(program, "the operator's own");
    const std::string cause =
        ErrorOf([&] { throw platform::EFCreateError(platform::FileExistsFailure(Target("app/program.bin"))); });
    const std::string expected = platform::FormatText(commands::SInstallNotRecovered, Destination(), cause);
    EXPECT_EQ(Unpack(), expected);
    EXPECT_TRUE(fs::exists(PathOf(RecordPath())));
    EXPECT_EQ(ReadFileText(Target("app/program.bin")), "the operator's own");
    EXPECT_EQ(Unpack(), expected);
}

} // namespace
