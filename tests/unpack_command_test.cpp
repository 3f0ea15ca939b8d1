// The unpack command and compactador-cli unpack and test: exit codes, messages, writing
// nothing when testing, and a round trip through the pack command.
#include "commands/archive_commands.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "commands/update_paths.h"
#include "support/file_tree.h"
#include "support/raw_archive.h"
#include "support/test_support.h"
#include "support/tree_snapshot.h"
#include "platform/text_format.h"
#include "zip/format/zip_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <tuple>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Gives each test a fresh folder holding good.zip and damaged.zip, and runs the command-line
// program from inside it, so that arguments can name files relatively. Tests that expect nothing
// to be written compare the folder's listing with exactly these two names, so a file added in
// SetUp must be added to those lists too.
class CliCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRawEntry damaged = StoredEntry("victim.txt", "damaged");
        // Flipping one bit of the recorded CRC-32 leaves the contents readable but makes the check
        // fail for certain. The sound first.txt goes before this entry in the archive, so the
        // tests can see what happens to an entry handled before the damage is met.
        damaged.Crc ^= 1;
        WriteFileBytes(FTemp / "good.zip",
                       BuildArchive({StoredEntry("docs/", ""), DeflatedEntry("docs/a.txt", "alpha"),
                                     StoredEntry("b.txt", "beta")}));
        WriteFileBytes(FTemp / "damaged.zip", BuildArchive({StoredEntry("first.txt", "1"), damaged}));
    }
    // Runs compactador-cli inside the temporary folder.
    TCommandResult Cli(const std::string& arguments) const
    {
        // The folder and the program are quoted but the arguments are not: tests rely on this to
        // pass several words and redirections such as ">&-" in one string.
        return RunCommand("cd " + ShellQuote(FTemp.Path().string()) + " && " + ShellQuote(CliPath()) + " " +
                          arguments);
    }

    TTempDir FTemp;
};

struct TUsageCase {
    const char* Arguments;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TUsageCase& c, std::ostream* os)
{
    *os << c.Arguments;
}

class CliUsage : public CliCommand, public ::testing::WithParamInterface<TUsageCase> {};

TEST_P(CliUsage, WrongUsageExitsWith2AndPrintsTheUsage)
{
    // Exit code 2 is kept for wrong usage, while a command that was understood but failed gives 1
    // in the tests below.
    const auto result = Cli(GetParam().Arguments);
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_NE(result.Errors.find("Usage:"), std::string::npos) << result.Errors;
    EXPECT_EQ(result.Output, "");
    // The listing matters most for "unpack good.zip out extra", whose first two arguments are
    // valid: the surplus one must be noticed before "out" is made.
    EXPECT_EQ(TreeNames(ReadTree(FTemp.Path())), (std::vector<std::string>{"damaged.zip", "good.zip"}));
}

// One argument too few and one too many for each command. A bare "unpack" is not among them
// because it is a valid form, covered by UnpackWithoutArgumentsUsesTheFixedUpdateArchive.
INSTANTIATE_TEST_SUITE_P(Arguments, CliUsage,
                         ::testing::Values(TUsageCase{"unpack good.zip"}, TUsageCase{"unpack good.zip out extra"},
                                           TUsageCase{"test"}, TUsageCase{"test good.zip damaged.zip"}));

TEST_F(CliCommand, UnpackWritesTheTreeSilently)
{
    const auto result = Cli("unpack good.zip out");
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(result.Output, "");
    EXPECT_EQ(result.Errors, "");
    // The names are compared in sorted order, not in the archive's order, which is docs/,
    // docs/a.txt, b.txt.
    EXPECT_EQ(TreeNames(ReadTree(FTemp.Path() / "out")), (std::vector<std::string>{"b.txt", "docs/", "docs/a.txt"}));
    EXPECT_EQ(ReadFileText(FTemp / "out/docs/a.txt"), "alpha");
}

TEST_F(CliCommand, UnpackFailureExitsWith1AndTheMessage)
{
    auto result = Cli("unpack missing.zip out");
    EXPECT_EQ(result.ExitCode, 1);
    // The argument was relative, yet the message must show the full path inside the temporary
    // folder.
    EXPECT_EQ(result.Errors, "compactador-cli: Cannot open file \"" + (FTemp / "missing.zip") +
                                 "\". No such file or directory\n");

    // All or nothing: the good first entry is not installed either, and the folder the
    // install made is gone again.
    result = Cli("unpack damaged.zip out");
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Errors, "compactador-cli: The CRC-32 of \"victim.txt\" does not match: the entry is damaged\n");
    EXPECT_FALSE(fs::exists(FTemp / "out"));
}

struct TRefusedNameCase {
    const char* Name;
    std::string Message; // "%s" stands for the entry's name
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TRefusedNameCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CliRefusedName : public CliCommand, public ::testing::WithParamInterface<TRefusedNameCase> {};

// An update holding a name no folder on Windows can take is refused with what is wrong
// with the name, before the installed files change.
TEST_P(CliRefusedName, UpdateIsRefusedNamingTheEntryAndChangesNothing)
{
    ASSERT_EQ(Cli("unpack good.zip out").ExitCode, 0);
    // The snapshot includes modification times, so even rewriting b.txt with the same bytes would
    // make the final comparison fail.
    const TTreeSnapshot installed = SnapshotOf(FTemp.Path() / "out");
    // The refused name comes last on purpose. A command that installed entries as it read them
    // would already have replaced b.txt and added c.txt by the time it met the bad one.
    WriteFileBytes(FTemp / "update.zip", BuildArchive({StoredEntry("b.txt", "new beta"), StoredEntry("c.txt", "new"),
                                                       StoredEntry(GetParam().Name, "x")}));

    const auto result = Cli("unpack update.zip out");
    EXPECT_EQ(result.ExitCode, 1);
    // FormatText puts the entry's name in place of "%s", so for "/x" the expected text reads: The
    // entry "/x" would be written outside the destination folder.
    EXPECT_EQ(result.Errors, "compactador-cli: " + platform::FormatText(GetParam().Message, GetParam().Name) + "\n");
    EXPECT_EQ(SnapshotOf(FTemp.Path() / "out"), installed);
}

const std::string NAME_WITH_COLON = "The entry \"%s\" has a name that Windows cannot hold: a file name may not contain ':'";
const std::string OUTSIDE = "The entry \"%s\" would be written outside the destination folder";

// Names that start at a root, "C:\x" and "/x", are reported as leaving the destination. A letter
// and a colon without a separator after them, as in "a:b.txt", get the message about the colon
// instead, as do colons later in a name or below a folder.
INSTANTIATE_TEST_SUITE_P(Names, CliRefusedName,
                         ::testing::Values(TRefusedNameCase{"leia-me.txt:stream", NAME_WITH_COLON},
                                           TRefusedNameCase{"docs/a.txt:hidden", NAME_WITH_COLON},
                                           TRefusedNameCase{"C:\\x", OUTSIDE}, TRefusedNameCase{"a:b.txt", NAME_WITH_COLON},
                                           TRefusedNameCase{"/x", OUTSIDE}));

TEST_F(CliCommand, UnpackWithoutArgumentsUsesTheFixedUpdateArchive)
{
    // This path is fixed and lies outside the temporary folder. If an archive were there, the bare
    // command would really install it, so the test runs only where the file is absent and checks
    // the path through the error message.
    if (fs::exists(commands::UPDATE_ARCHIVE_PATH))
        GTEST_SKIP() << "an update archive is installed on this machine; it is not touched";
    const auto result = Cli("unpack");
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Errors, std::string("compactador-cli: Cannot open file \"") + commands::UPDATE_ARCHIVE_PATH +
                                 "\". No such file or directory\n");
}

TEST_F(CliCommand, TestChecksEveryEntryAndWritesNothing)
{
    const auto result = Cli("test good.zip");
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    // Entries are reported in archive order, and the folder docs/ counts as one, which makes
    // three.
    EXPECT_EQ(result.Output, "OK\tdocs/\nOK\tdocs/a.txt\nOK\tb.txt\nNo errors in 3 entries\n");
    EXPECT_EQ(result.Errors, "");
    EXPECT_EQ(TreeNames(ReadTree(FTemp.Path())), (std::vector<std::string>{"damaged.zip", "good.zip"}));
}

TEST_F(CliCommand, TestReportsTheDamagedEntryAndExitsWith1)
{
    const auto result = Cli("test damaged.zip");
    EXPECT_EQ(result.ExitCode, 1);
    // The entry's state goes to standard output and the reason to standard error. The closing "No
    // errors" line must be missing once an entry has failed.
    EXPECT_EQ(result.Output, "OK\tfirst.txt\nFAILED\tvictim.txt\n");
    EXPECT_EQ(result.Errors, "compactador-cli: The CRC-32 of \"victim.txt\" does not match: the entry is damaged\n");
    EXPECT_EQ(TreeNames(ReadTree(FTemp.Path())), (std::vector<std::string>{"damaged.zip", "good.zip"}));
}

TEST_F(CliCommand, ListAndTestEscapeControlCharactersAndReportAnUndecodableNameLast)
{
    // The byte 0xFF cannot occur in well-formed UTF-8, so with the flag below the name cannot be
    // decoded. An ordinary entry follows it, to show that the commands go on past the failure.
    TRawEntry undecodable = StoredEntry("bad\xff.txt", "c");
    undecodable.Flag = 0x0800; // UTF-8, but not well-formed
    WriteFileBytes(FTemp / "names.zip",
                   BuildArchive({StoredEntry("two\nlines.txt", "a"), StoredEntry("esc\033[31m\tred\\.txt", "b"),
                                 undecodable, StoredEntry("last.txt", "d")}));
    // The expected form of each name: newline and tab become \n and \t, other bytes become three
    // octal digits (ESC is 27, so \033; 0xFF is 255, so \377), and a backslash is doubled so that
    // it cannot be mistaken for the start of an escape.
    const std::vector<std::string> shown = {"two\\nlines.txt", "esc\\033[31m\\tred\\\\.txt", "bad\\377.txt",
                                            "last.txt"};
    const std::string failure = "compactador-cli: No mapping for the Unicode character exists in the target "
                                "multi-byte code page: \"bad\\377.txt\"\n";

    const auto listed = Cli("list names.zip");
    EXPECT_EQ(listed.ExitCode, 1);
    EXPECT_EQ(listed.Errors, failure);
    std::vector<std::string> listedNames;
    std::istringstream lines(listed.Output);
    for (std::string line; std::getline(lines, line);) {
        // A line has six columns with the name last, hence five tabs. A raw tab in a name would
        // raise the count, and a raw newline would split the entry over two lines.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << line;
        listedNames.push_back(line.substr(line.rfind('\t') + 1));
    }
    // All four names are listed, in archive order, although the command failed: the undecodable
    // one is shown escaped and does not end the listing.
    EXPECT_EQ(listedNames, shown);

    const auto tested = Cli("test names.zip");
    EXPECT_EQ(tested.ExitCode, 1);
    EXPECT_EQ(tested.Errors, failure);
    // The undecodable entry is still "OK" because its contents pass the check; the name alone
    // makes the command fail. That is why the exit code is 1 and no "No errors" line follows.
    EXPECT_EQ(tested.Output, "OK\t" + shown[0] + "\nOK\t" + shown[1] + "\nOK\t" + shown[2] + "\nOK\t" + shown[3] + "\n");
}

TEST_F(CliCommand, DirectoryThatHidesEntriesFromItsCountIsRefusedByEveryCommand)
{
    TRawArchive hiding = BuildArchiveParts(
        {StoredEntry("a.txt", "alpha"), StoredEntry("b.txt", "beta"), StoredEntry("hidden.txt", "gamma")});
    // Both counts are lowered together, so the end record agrees with itself. The directory still
    // holds three entries, and the contradiction shows only when the count is compared with what
    // the directory really contains.
    hiding.End.Entries = hiding.End.ThisDiskEntries = 2;
    WriteFileBytes(FTemp / "hiding.zip", hiding.Bytes());
    const std::string message =
        "compactador-cli: " + zip::ZipMessageText(zip::TZipMessage::SZipDirectoryCountMismatch) + "\n";
    for (const char* command : {"list hiding.zip", "test hiding.zip", "unpack hiding.zip out"}) {
        const auto result = Cli(command);
        EXPECT_EQ(result.ExitCode, 1) << command;
        // Empty output means the refusal comes before the first entry is shown, not after the two
        // that the count admits.
        EXPECT_EQ(result.Output, "") << command;
        EXPECT_EQ(result.Errors, message) << command;
    }
    EXPECT_FALSE(fs::exists(FTemp / "out"));
}

// ---- one name per entry: what list and test show is what unpack writes ------------------

struct TShownNameCase {
    const char* Name;
    std::string DirectoryName; // the name bytes in both headers
    // 0x0800 declares the name to be UTF-8; with 0 it is decoded as code page 437.
    std::uint16_t Flag;
    std::string UnicodePath; // in the local header
    std::vector<std::string> Written; // the tree unpack writes
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TShownNameCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Each case gives the local header a Unicode path that differs from the directory's name, and that
// path must win. The second also needs parent folders that have no entries of their own, so "sub/"
// and "sub/deeper/" appear in the tree. In the last, the directory's name cannot be decoded at
// all, yet the commands succeed because the Unicode path replaces it.
const TShownNameCase SHOWN_NAME_CASES[] = {
    {"AnotherFileName", "readme.txt", 0, "config.ini", {"config.ini"}},
    {"AnotherFolder", "readme.txt", 0, "sub/deeper/config.ini", {"sub/", "sub/deeper/", "sub/deeper/config.ini"}},
    // 0xF3 is "≤" in code page 437: the directory's name decodes as "Relat≤rio.txt".
    {"CodePage437NameWithItsUnicodePath", "Relat\xF3rio.txt", 0, "Relatório.txt", {"Relatório.txt"}},
    {"DirectoryNameThatDoesNotDecode", "bad\xFF.txt", 0x0800, "good.txt", {"good.txt"}},
};

class CliShownName : public CliCommand, public ::testing::WithParamInterface<TShownNameCase> {};

TEST_P(CliShownName, ListAndTestShowTheNameUnpackWrites)
{
    const TShownNameCase& c = GetParam();
    TRawEntry entry = StoredEntry(c.DirectoryName, "contents");
    entry.Flag = c.Flag;
    // The field takes both names because a Unicode path field carries a checksum of the header
    // name it belongs to. It is put in the local header alone, so a command that looked no further
    // than the directory would show the wrong name.
    entry.LocalExtra = UnicodePathField(c.DirectoryName, c.UnicodePath);
    WriteFileBytes(FTemp / "names.zip", BuildArchive({entry}));

    const auto listed = Cli("list names.zip");
    EXPECT_EQ(listed.ExitCode, 0) << listed.Errors;
    // The archive has one entry, so what follows the last tab is that entry's name and the closing
    // newline.
    EXPECT_EQ(listed.Output.substr(listed.Output.rfind('\t') + 1), c.UnicodePath + "\n");
    const auto tested = Cli("test names.zip");
    EXPECT_EQ(tested.ExitCode, 0) << tested.Errors;
    EXPECT_EQ(tested.Output, "OK\t" + c.UnicodePath + "\nNo errors in 1 entries\n");
    const auto unpacked = Cli("unpack names.zip out");
    EXPECT_EQ(unpacked.ExitCode, 0) << unpacked.Errors;
    EXPECT_EQ(TreeNames(ReadTree(FTemp.Path() / "out")), c.Written);
    EXPECT_EQ(ReadFileText(FTemp / ("out/" + c.UnicodePath)), "contents");
}

// The generator replaces the numeric suffix with the case's name. GoogleTest accepts only letters,
// digits and underscores there, so keep new names to those.
INSTANTIATE_TEST_SUITE_P(Names, CliShownName, ::testing::ValuesIn(SHOWN_NAME_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CliCommand, ListReportsAnEntryWhoseLocalHeaderCannotBeReadAfterTheOthers)
{
    TRawEntry broken = StoredEntry("broken.txt", "b");
    // One more than the signature of a ZIP local header, 0x04034B50. The directory still describes
    // the entry in full, but its local header is refused.
    broken.LocalSignature = 0x04034B51;
    // The broken entry comes first, so finding last.txt in the output proves that the listing went
    // on after it.
    WriteFileBytes(FTemp / "broken.zip", BuildArchive({broken, StoredEntry("last.txt", "l")}));
    const auto listed = Cli("list broken.zip");
    EXPECT_EQ(listed.ExitCode, 1);
    EXPECT_EQ(listed.Errors, "compactador-cli: Invalid Zip Local Header signature: \"broken.txt\"\n");
    // The broken entry is listed too, under the directory's name, since its local header gives
    // none.
    EXPECT_NE(listed.Output.find("\tbroken.txt\n"), std::string::npos) << listed.Output;
    EXPECT_NE(listed.Output.find("\tlast.txt\n"), std::string::npos) << listed.Output;
}

TEST_F(CliCommand, ArchiveThatIsNotARegularFileIsRefusedWithoutWaiting)
{
    // Nothing ever opens this pipe for writing, so a plain blocking open for reading would not
    // return.
    ASSERT_EQ(RunCommand("mkfifo " + ShellQuote(FTemp / "pipe.zip")).ExitCode, 0);
    const std::string message = "compactador-cli: Cannot open file \"" + FTemp / "pipe.zip" +
                                "\". It is a named pipe (FIFO), not a regular file\n";
    for (const char* command : {"list pipe.zip", "test pipe.zip", "unpack pipe.zip out"}) {
        // A reader that waits for the pipe's writer would hang: the timeout ends it with 124.
        const auto result = RunCommand("cd " + ShellQuote(FTemp.Path().string()) + " && timeout 20 " +
                                       ShellQuote(CliPath()) + " " + command);
        EXPECT_EQ(result.ExitCode, 1) << command;
        EXPECT_EQ(result.Errors, message) << command;
    }
    // No timeout is needed to open a device, but /dev/zero has no end, so the refusal must come
    // from the kind of file and not from its contents.
    const auto device = Cli("list /dev/zero");
    EXPECT_EQ(device.ExitCode, 1);
    EXPECT_EQ(device.Errors, "compactador-cli: Cannot open file \"/dev/zero\". It is a device, not a regular file\n");
    EXPECT_FALSE(std::filesystem::exists(FTemp / "out"));
}

// ---- output that cannot be written --------------------------------------------------

struct TOutputCommand {
    const char* Name;
    const char* Arguments;
};

// One way of making standard output unwritable, paired below with each command that prints
// something.
struct TLostOutput {
    const char* Name;
    const char* Redirection; // of the command's standard output
    const char* Reason;      // the system's text for why the write failed
};

// Name the cases in test output.
[[maybe_unused]] void PrintTo(const TOutputCommand& c, std::ostream* os)
{
    *os << c.Arguments;
}
[[maybe_unused]] void PrintTo(const TLostOutput& c, std::ostream* os)
{
    *os << c.Redirection;
}

const TOutputCommand OUTPUT_COMMANDS[] = {
    {"List", "list good.zip"}, {"Test", "test good.zip"}, {"Help", "--help"}, {"Version", "--version"}};

// /dev/full accepts being opened and fails each write for lack of space. With ">&-" the program
// starts without a standard output at all, so the write fails on the descriptor itself.
const TLostOutput LOST_OUTPUTS[] = {
    {"FullDevice", ">/dev/full", "No space left on device"},
    {"ClosedStdout", ">&-", "Bad file descriptor"},
};

// Combine pairs the four commands with the two kinds of lost output, giving eight tests.
class CliLostOutput : public CliCommand,
                      public ::testing::WithParamInterface<std::tuple<TOutputCommand, TLostOutput>> {};

TEST_P(CliLostOutput, ExitsWith1AndSaysSoOnStderr)
{
    const auto& [command, lost] = GetParam();
    // The redirection ends up next to the program's own arguments and so affects its standard
    // output alone. Standard error still reaches the file that RunCommand reads.
    const auto result = Cli(std::string(command.Arguments) + " " + lost.Redirection);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Errors, std::string("compactador-cli: Cannot write to standard output. ") + lost.Reason + "\n");
    EXPECT_EQ(TreeNames(ReadTree(FTemp.Path())), (std::vector<std::string>{"damaged.zip", "good.zip"}));
}

INSTANTIATE_TEST_SUITE_P(Outputs, CliLostOutput,
                         ::testing::Combine(::testing::ValuesIn(OUTPUT_COMMANDS), ::testing::ValuesIn(LOST_OUTPUTS)),
                         [](const auto& info) {
                             // Joins both names, for instance "ListFullDevice" or
                             // "HelpClosedStdout".
                             return std::string(std::get<0>(info.param).Name) + std::get<1>(info.param).Name;
                         });

TEST_F(CliCommand, UnpackWithStandardStreamsClosedWritesTheEntriesAndNothingElse)
{
    // Nothing that would have gone to a closed standard output or error may land in a
    // file opened in its place.
    auto result = Cli("unpack good.zip out <&- >&- 2>&-");
    // With standard error closed there is no message to show on failure, so the exit code and the
    // files are the only evidence.
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(TreeNames(ReadTree(FTemp.Path() / "out")), (std::vector<std::string>{"b.txt", "docs/", "docs/a.txt"}));
    EXPECT_EQ(ReadFileText(FTemp / "out/docs/a.txt"), "alpha");
    EXPECT_EQ(ReadFileText(FTemp / "out/b.txt"), "beta");

    // The folder is made beforehand so that it outlives the failed unpack: a folder made by the
    // command itself is removed again, and then there would be nothing to inspect for stray files.
    fs::create_directory(FTemp / "damaged");
    result = Cli("unpack damaged.zip damaged >&- 2>&-");
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(TreeNames(ReadTree(FTemp.Path() / "damaged")), std::vector<std::string>{});
}

// ---- round trip through the pack command --------------------------------------------------

class RoundTrip : public ::testing::TestWithParam<zip::TZipCompression> {};

// Packs files from several folders through the commands' own functions, without the command-line
// program, and compares what comes back. It runs once for each compression method.
TEST_P(RoundTrip, PackThenUnpackGivesTheSameFilesTimesAndReadOnlyState)
{
    const TTempDir temp;
    const fs::path sources = temp.Path() / "sources";
    fs::create_directories(sources / "a");
    fs::create_directories(sources / "b");
    // The inputs cover different shapes: a long run that compresses well, random bytes that hardly
    // compress, an empty file, a name with a space and accents, and a read-only file.
    WriteFileText((sources / "a/text.txt").string(), std::string(50000, 'x') + "end\n");
    WriteFileBytes((sources / "b/random.bin").string(), RandomBytes(300000, 2024));
    WriteFileText((sources / "empty").string(), "");
    WriteFileText((sources / "Relatório final.txt").string(), "acentuação\n");
    WriteFileText((sources / "locked.txt").string(), "read-only\n");
    const std::vector<std::string> relative = {"a/text.txt", "b/random.bin", "empty", "Relatório final.txt",
                                               "locked.txt"};
    std::vector<std::string> files;
    for (const auto& name : relative) {
        files.push_back((sources / name).string());
        // A time long past, so that a time not restored shows.
        ASSERT_TRUE(platform::SetFileLastWriteTime(files.back(), 1614834369));
    }
    // Write permission is taken away last, once the contents and the time are in place.
    MakeReadOnly((sources / "locked.txt").string());

    commands::PackFiles(temp / "round.zip", files, GetParam());
    commands::UnpackArchive(temp / "round.zip", temp / "out");

    const auto in = ReadTree(sources);
    const auto out = ReadTree(temp.Path() / "out");
    // Only file names are packed: "a/text.txt" comes back as "text.txt" directly under the
    // destination. Names in the list must therefore differ even without their folders.
    ASSERT_EQ(TreeNames(out), (std::vector<std::string>{"Relatório final.txt", "empty", "locked.txt", "random.bin",
                                                        "text.txt"}));
    for (const std::string& name : relative) {
        const TTreeItem& packed = in.at(name);
        // The source tree is looked up by relative path, the unpacked one by file name alone,
        // because the folders are gone.
        const TTreeItem& unpacked = out.at(platform::ExtractFileName(name));
        EXPECT_EQ(unpacked.Bytes, packed.Bytes) << name;
        // A ZIP entry's DOS time counts in steps of two seconds, and the time set above is an odd
        // number of seconds, so it may not come back exactly.
        EXPECT_LE(std::abs(unpacked.ModifiedSeconds - packed.ModifiedSeconds), 2) << name;
    }
    namespace fs = std::filesystem;
    // No write bit may remain for owner, group or others. The remaining bits are masked out
    // because they are not part of the promise.
    const fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    EXPECT_EQ(fs::status(temp.Path() / "out/locked.txt").permissions() & anyWrite, fs::perms::none);
}

INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip, ::testing::Values(zip::zcDeflate, zip::zcStored),
                         [](const auto& info) { return std::string(info.param == zip::zcDeflate ? "Deflate" : "Stored"); });

TEST_F(CliCommand, UnpackKilledMidwayLeavesNoTemporaryFileForTheNextRunToPileUp)
{
    // 64 MiB of zeros deflate to a few dozen KiB and take a moment to write.
    {
        // 64u << 20 is 67,108,864 bytes. The inner scope frees them before the program is started.
        TRawEntry big = DeflatedEntry("big.bin", platform::TBytes(64u << 20, 0));
        WriteFileBytes(FTemp / "big.zip", BuildArchive({big}));
    }
    // Lists the temporary files directly inside dest, recognised by the ending ".part".
    const auto partFiles = [&] {
        std::vector<std::string> parts;
        for (const auto& item : fs::directory_iterator(FTemp.Path() / "dest"))
            if (item.path().filename().string().ends_with(".part"))
                parts.push_back(item.path().filename().string());
        return parts;
    };
    // Killed as soon as its temporary file appears, twice, then run to the end. A run that
    // outpaces the kill (a fast or idle machine) proves nothing and is simply tried again.
    int killedMidway = 0;
    for (int attempt = 0; attempt < 20 && killedMidway < 2; ++attempt) {
        // A semicolon follows cd because "cd x && program &" would send both to the background,
        // leaving ls in the wrong folder and $! naming a subshell. The loop polls up to 1000
        // times, 0.01 seconds apart. kill -9 gives the program no chance to clean up, and wait
        // then returns 137 (128 + 9), or 0 if the unpack had already finished.
        const auto killed = RunCommand("cd " + ShellQuote(FTemp.Path().string()) + "; " + ShellQuote(CliPath()) +
                                       " unpack big.zip dest & pid=$!; for i in $(seq 1 1000); do "
                                       "ls -a dest 2>/dev/null | grep -q '[.]part$' && break; sleep 0.01; done; "
                                       "kill -9 $pid; wait $pid");
        if (killed.ExitCode != 0)
            ++killedMidway;
        // After the second kill one leftover is allowed but not two: each run has to clear what
        // the one before it left.
        EXPECT_LE(partFiles().size(), 1u);
    }
    // Without two real kills the checks above have shown nothing, so the test fails instead of
    // passing quietly after twenty attempts.
    EXPECT_EQ(killedMidway, 2) << "the unpack always ended before it was killed";
    const auto result = Cli("unpack big.zip dest");
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    // The run that is left to finish must remove the last killed run's file as well as its own.
    EXPECT_EQ(partFiles(), std::vector<std::string>{});
    EXPECT_EQ(fs::file_size(FTemp / "dest/big.bin"), 64u << 20);
}

} // namespace
