// compactador-cli pack against the peer ZIP tools: what it writes must pass their tests and
// extract to the very bytes that went in; its exit codes and messages follow the CLI contract.
#include "support/source_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

using platform::TBytes;
using testing_support::CliPath;
using testing_support::HasProgram;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TCommandResult;
using testing_support::TTempDir;
using testing_support::WriteFileBytes;
using testing_support::WriteFileText;

namespace fs = std::filesystem;

using testing_support::RandomBytes;

namespace {

// EmptyListMakesTheBareEndRecord compares the whole file with these bytes, so one extra or missing
// byte fails it.
const TBytes EMPTY_ARCHIVE = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Peer tools print and read names in the locale's encoding; UTF-8 names need a UTF-8 locale.
const std::string PEER_ENVIRONMENT = "LC_ALL=C.UTF-8 ";
// The capital R (0x52) sorts before the lower-case letters, which puts this name first in the
// corpus map and so first in the expected listing. The non-ASCII letters make it the one corpus
// name that unzip is not checked on.
const std::string UTF8_NAME = "Relatório ção.txt";

// Text drawn from seven short words, so it compresses well. The seed is fixed and std::mt19937
// gives the same sequence on every standard library, so each run packs the same bytes.
TBytes CompressibleBytes(std::size_t count)
{
    std::mt19937 random(42);
    const char* words[] = {"cliente ", "nota ", "fiscal ", "valor ", "Vordanquelix ", "1.234,56 ", "\n"};
    TBytes bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        const std::string word = words[random() % std::size(words)];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    // The last word may run past count. With count 10, "cliente " (8) and "nota " (5) make 13
    // bytes, and the cut brings them back to 10.
    bytes.resize(count);
    return bytes;
}

// The arguments go into a shell command as they are, so callers must pass each path through
// ShellQuote themselves; options and spaces stay plain.
TCommandResult Cli(const std::string& arguments)
{
    return RunCommand(ShellQuote(CliPath()) + " " + arguments);
}

// Splits at line feeds and keeps only ended lines: "a\nb" gives {"a"}, "a\n\n" gives {"a", ""},
// and empty text gives no lines. A tool's final newline therefore adds no empty entry to compare.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The files that go into the archive, by name, with their contents.
class PackInterop : public ::testing::TestWithParam<const char*> {
protected:
    // Runs once for the suite, so the stored and deflate runs share one corpus and the large
    // contents are built a single time.
    static void SetUpTestSuite()
    {
        // The map orders names by their bytes, whatever the order here. That order becomes the
        // order of the arguments in Sources and then of the entries expected in the archive.
        FCorpus = new std::map<std::string, TBytes>{
            {"empty.txt", {}},
            {"small.txt", testing_support::BytesOf("Arquivos compactados\n")},
            {"random.bin", RandomBytes(300000, 1)},
            // Several chunks, compressed apart on the pipeline's threads and joined.
            {"large.txt", CompressibleBytes(9 * 1024 * 1024)},
            {UTF8_NAME, testing_support::BytesOf("acentuação\n")},
        };
    }
    static void TearDownTestSuite()
    {
        delete FCorpus;
        // The suite can be set up again in the same process, for example with --gtest_repeat, so
        // no pointer to the deleted map is left behind.
        FCorpus = nullptr;
    }

    // Writes the corpus anew into this test's own folder. Each path is added to Sources with a
    // space before it, so Sources can be appended directly after the archive's path on the command
    // line.
    void SetUp() override
    {
        fs::create_directory(Dir.Path() / "in");
        for (const auto& [name, content] : *FCorpus) {
            WriteFileBytes(Dir / ("in/" + name), content);
            Sources += " " + ShellQuote(Dir / ("in/" + name));
        }
    }

    // Every file of the corpus must be in folder with the same bytes.
    void ExpectCorpusIn(const std::string& folder, bool withUtf8Name, const std::string& tool)
    {
        for (const auto& [name, content] : *FCorpus) {
            if (name == UTF8_NAME && !withUtf8Name)
                continue;
            const std::string path = folder + "/" + name;
            // ASSERT leaves only this helper, at the first missing file; the calling test goes on
            // to its next tool. Different bytes are an EXPECT, so the remaining files are still
            // compared. Files beyond the corpus are not looked for.
            ASSERT_TRUE(fs::exists(path)) << tool << ": " << name;
            EXPECT_EQ(ReadFileBytes(path), content) << tool << ": " << name;
        }
    }

    static std::map<std::string, TBytes>* FCorpus;
    TTempDir Dir;
    std::string Sources;
};

std::map<std::string, TBytes>* PackInterop::FCorpus = nullptr;

} // namespace

TEST_P(PackInterop, PeerToolsAcceptTheArchiveAndExtractTheSameBytes)
{
    // A missing tool fails the test instead of skipping it, so a machine without the peers cannot
    // report a pass.
    for (const char* tool : {"unzip", "7z", "bsdtar", "python3"})
        ASSERT_TRUE(HasProgram(tool)) << tool << " is needed (tools/install-deps.sh installs it)";
    const std::string archive = Dir / "out.zip";
    // GetParam() is "" or "-0". The empty one only leaves two spaces in a row, which the shell
    // treats as one separator, so pack runs with its default method.
    const TCommandResult pack = Cli(std::string("pack ") + GetParam() + " " + ShellQuote(archive) + Sources);
    ASSERT_EQ(pack.ExitCode, 0) << pack.Errors;
    EXPECT_EQ(pack.Errors, ""); // no progress when stderr is not a terminal

    const std::string quoted = ShellQuote(archive);
    const struct {
        const char* Tool;
        std::string Command;
        std::string ExpectedInOutput;
    } checks[] = {
        {"unzip -t", "unzip -t " + quoted, "No errors detected in compressed data"},
        {"7z t", "7z t " + quoted, "Everything is Ok"},
        {"python3 zipfile -t", "python3 -m zipfile -t " + quoted, "Done testing"},
        {"bsdtar -tf", "bsdtar -tf " + quoted, UTF8_NAME},
    };
    // The exit code alone is not relied on: the tool must also print its success text, or for
    // bsdtar the accented name, and must not mention "corrupt" in its output.
    for (const auto& check : checks) {
        const TCommandResult result = RunCommand(PEER_ENVIRONMENT + check.Command);
        EXPECT_EQ(result.ExitCode, 0) << check.Tool << "\n" << result.Output << result.Errors;
        EXPECT_NE(result.Output.find(check.ExpectedInOutput), std::string::npos) << check.Tool << "\n" << result.Output;
        EXPECT_EQ(result.Output.find("corrupt"), std::string::npos) << check.Tool << "\n" << result.Output;
    }
    const TCommandResult listed = RunCommand(PEER_ENVIRONMENT + "bsdtar -tf " + quoted);
    // Entries come in the order of the arguments, which is the map's order, and carry bare file
    // names without the "in" folder they were read from.
    EXPECT_EQ(Lines(listed.Output),
              (std::vector<std::string>{UTF8_NAME, "empty.txt", "large.txt", "random.bin", "small.txt"}));

    // Debian's unzip reads UTF-8 names of MS-DOS entries as code page 437, so its copy of
    // the accented name is checked through the other tools.
    const std::string byUnzip = Dir / "unzip";
    ASSERT_EQ(RunCommand(PEER_ENVIRONMENT + "unzip -q -d " + ShellQuote(byUnzip) + " " + quoted).ExitCode, 0);
    ExpectCorpusIn(byUnzip, false, "unzip");
    const std::string by7z = Dir / "7z";
    ASSERT_EQ(RunCommand(PEER_ENVIRONMENT + "7z x -o" + ShellQuote(by7z) + " " + quoted).ExitCode, 0);
    ExpectCorpusIn(by7z, true, "7z");
    const std::string byPython = Dir / "python";
    ASSERT_EQ(RunCommand(PEER_ENVIRONMENT + "python3 -m zipfile -e " + quoted + " " + ShellQuote(byPython)).ExitCode, 0);
    ExpectCorpusIn(byPython, true, "python3 zipfile");
}

// Test names may not hold "-" or be empty, so the parameter itself cannot serve as one. Its first
// character decides: '\0' of "" gives "deflate", '-' of "-0" gives "stored".
INSTANTIATE_TEST_SUITE_P(Methods, PackInterop, ::testing::Values("", "-0"),
                         [](const auto& info) { return std::string(*info.param ? "stored" : "deflate"); });

// As Info-ZIP's zip does: the archive being made is no part of the folder packed into it.
TEST(PackCli, FolderPackedTwiceIntoAnArchiveInsideItHasTheSameEntries)
{
    TTempDir dir;
    fs::create_directory(dir.Path() / "tree");
    WriteFileText(dir / "tree/a.txt", "a");
    // The cd makes the source the relative path "tree", which is how the expected names begin.
    // With && a failed pack skips the listing and its exit code becomes the command's.
    const std::string command = "cd " + ShellQuote(testing_support::Utf8Of(dir.Path())) + " && " + ShellQuote(CliPath()) +
                                " pack tree/out.zip tree && unzip -Z1 tree/out.zip";
    // In the second run tree/out.zip already lies in the folder when packing starts; the listing
    // must still show only the folder and a.txt.
    for (int run = 1; run <= 2; ++run) {
        const TCommandResult result = RunCommand(command);
        ASSERT_EQ(result.ExitCode, 0) << run << ": " << result.Errors;
        EXPECT_EQ(Lines(result.Output), (std::vector<std::string>{"tree/", "tree/a.txt"})) << run;
    }
}

// An empty list is a valid request and still makes an archive, unlike naming no files at all,
// which WrongUsageExitsWith2AndWritesNothing expects to be refused with exit code 2.
TEST(PackCli, EmptyListMakesTheBareEndRecord)
{
    TTempDir dir;
    WriteFileText(dir / "list.txt", "");
    const TCommandResult result = Cli("pack " + ShellQuote(dir / "out.zip") + " --from " + ShellQuote(dir / "list.txt"));
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(ReadFileBytes(dir / "out.zip"), EMPTY_ARCHIVE);
}

TEST(PackCli, ListIsReadAsTheWindowReadsIt)
{
    TTempDir dir;
    WriteFileText(dir / "a.txt", "a");
    WriteFileText(dir / "b.txt", "b");
    // The slash binds before the plus, so each path is built first and the line ends are joined to
    // it. The carriage return must not stay in the path, and the last line end must not count as
    // an empty line, which would be an error as in FailingListLeavesTheOldArchiveByteForByte.
    WriteFileText(dir / "list.txt", dir / "a.txt" + "\r\n" + dir / "b.txt" + "\r\n");
    const std::string archive = dir / "out.zip";
    ASSERT_EQ(Cli("pack -0 " + ShellQuote(archive) + " --from " + ShellQuote(dir / "list.txt")).ExitCode, 0);
    const TCommandResult listed = RunCommand("unzip -Z1 " + ShellQuote(archive));
    EXPECT_EQ(Lines(listed.Output), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(PackCli, ListSavedWithAByteOrderMarkStartsWithItsFirstFile)
{
    TTempDir dir;
    WriteFileText(dir / "a.txt", "a");
    WriteFileText(dir / "b.txt", "b");
    // Left in place, the mark would become part of the first path, and a.txt would not be found.
    WriteFileText(dir / "list.txt", "\xEF\xBB\xBF" + dir / "a.txt" + "\r\n" + dir / "b.txt" + "\r\n");
    const std::string archive = dir / "out.zip";
    const TCommandResult result = Cli("pack " + ShellQuote(archive) + " --from " + ShellQuote(dir / "list.txt"));
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(Lines(RunCommand("unzip -Z1 " + ShellQuote(archive)).Output), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(PackCli, FailingListLeavesTheOldArchiveByteForByte)
{
    TTempDir dir;
    WriteFileText(dir / "a.txt", "a");
    WriteFileText(dir / "b.txt", "b");
    const std::string archive = dir / "out.zip";
    ASSERT_EQ(Cli("pack " + ShellQuote(archive) + " " + ShellQuote(dir / "b.txt")).ExitCode, 0);
    const TBytes oldArchive = ReadFileBytes(archive);
    // Both lists begin with a file that can be packed and fail on the line after it: the first on
    // an empty line, the second on a file that was never made.
    const struct {
        std::string List;
        std::string Message;
    } cases[] = {
        {dir / "a.txt" + "\n\n" + dir / "b.txt" + "\n", "File name must not be empty"},
        {dir / "a.txt" + "\n" + dir / "none.txt" + "\n",
         "Cannot open file \"" + dir / "none.txt" + "\". No such file or directory"},
    };
    for (const auto& c : cases) {
        WriteFileText(dir / "list.txt", c.List);
        const TCommandResult result = Cli("pack " + ShellQuote(archive) + " --from " + ShellQuote(dir / "list.txt"));
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_EQ(result.Errors, "compactador-cli: " + c.Message + "\n");
        EXPECT_EQ(ReadFileBytes(archive), oldArchive);
    }
    // The four are a.txt, b.txt, out.zip and list.txt. A temporary file left by a failed pack
    // would make five.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 4);
}

namespace {

// Without the names outside ASCII, which Debian's unzip takes for code page 437 in MS-DOS
// entries.
std::map<std::string, TBytes> WithoutNonAsciiNames(std::map<std::string, TBytes> contents)
{
    // In UTF-8 every byte of a character outside ASCII has its high bit set, so one such byte is
    // enough to drop the name. The mask gives the same answer whether char is signed or unsigned.
    std::erase_if(contents, [](const auto& item) {
        return std::any_of(item.first.begin(), item.first.end(), [](char c) { return (c & 0x80) != 0; });
    });
    return contents;
}

} // namespace

TEST(PackCli, FolderArgumentUnpacksToTheSameTreeInEveryTool)
{
    TTempDir dir;
    testing_support::MakeSourceTree(dir / "src/tree");
    const std::string archive = dir / "tree.zip";
    const TCommandResult pack = Cli("pack " + ShellQuote(archive) + " " + ShellQuote(dir / "src/tree"));
    ASSERT_EQ(pack.ExitCode, 0) << pack.Errors;
    // Read from the parent of the packed folder, because entry names start with the folder's own
    // name: the tools recreate "tree" inside their target just as it stands inside "src".
    const std::map<std::string, TBytes> source = testing_support::TreeContents(dir / "src");

    const std::string quoted = ShellQuote(archive);
    // "@" stands for the folder the tool extracts into.
    const struct {
        const char* Tool;
        std::string Command;
        bool Utf8Names;
    } tools[] = {
        {"unzip", "unzip -q -d @ " + quoted, false},
        {"7z", "7z x -o@ " + quoted, true},
        {"bsdtar", "mkdir @ && bsdtar -xf " + quoted + " -C @", true},
        {"python3 zipfile", "python3 -m zipfile -e " + quoted + " @", true},
        {"compactador-cli", ShellQuote(CliPath()) + " unpack " + quoted + " @", true},
    };
    for (const auto& tool : tools) {
        const std::string folder = dir / tool.Tool;
        std::string command = tool.Command;
        // Runs until no "@" is left, since bsdtar's command has two: it needs its target made by
        // mkdir before -C can enter it. Quoting matters here, as the folder "python3 zipfile" has
        // a space.
        for (std::size_t at; (at = command.find('@')) != std::string::npos;)
            command.replace(at, 1, ShellQuote(folder));
        const TCommandResult result = RunCommand(PEER_ENVIRONMENT + command);
        ASSERT_EQ(result.ExitCode, 0) << tool.Tool << "\n" << result.Output << result.Errors;
        const std::map<std::string, TBytes> extracted = testing_support::TreeContents(folder);
        if (tool.Utf8Names) {
            EXPECT_EQ(extracted, source) << tool.Tool;
        } else {
            EXPECT_EQ(WithoutNonAsciiNames(extracted), WithoutNonAsciiNames(source)) << tool.Tool;
            // The filter above hides the names unzip misreads, so the count shows that those
            // entries were extracted too, under whatever name.
            EXPECT_EQ(extracted.size(), source.size()) << tool.Tool;
        }
    }
}

TEST(PackCli, DoubleDashEndsTheOptions)
{
    TTempDir dir;
    for (const char* name : {"-notes.txt", "--from", "-0"})
        WriteFileText(dir / name, name);
    // The names are given relative to the folder, because a path in front of them would hide the
    // leading dash that this test is about.
    const std::string inDir = "cd " + ShellQuote(dir.Path().string()) + " && " + ShellQuote(CliPath());
    // In the second case -0 stands before the double dash and is still an option, while -x.zip
    // after it is the archive. In the third only the first double dash ends the options; the
    // second one names a file.
    const struct {
        std::string Arguments;
        std::string Archive;
        std::vector<std::string> Entries;
    } cases[] = {
        {"pack out.zip -- -notes.txt --from -0", "out.zip", {"-notes.txt", "--from", "-0"}},
        {"pack -0 -- -x.zip -notes.txt", "-x.zip", {"-notes.txt"}},
        {"pack -- -y.zip -- --from", "-y.zip", {"--", "--from"}},
    };
    WriteFileText(dir / "--", "--");
    for (const auto& c : cases) {
        const TCommandResult result = RunCommand(inDir + " " + c.Arguments);
        ASSERT_EQ(result.ExitCode, 0) << c.Arguments << ": " << result.Errors;
        EXPECT_EQ(Lines(RunCommand("unzip -Z1 " + ShellQuote(dir / c.Archive)).Output), c.Entries) << c.Arguments;
    }
}

TEST(PackCli, MissingFilesAreEngineErrors)
{
    TTempDir dir;
    const struct {
        std::string Arguments;
        std::string Message;
    } cases[] = {
        {"pack " + ShellQuote(dir / "a.zip") + " " + ShellQuote(dir / "none.txt"),
         "compactador-cli: Cannot open file \"" + dir / "none.txt" + "\". No such file or directory\n"},
        {"pack " + ShellQuote(dir / "b.zip") + " --from " + ShellQuote(dir / "none.lst"),
         "compactador-cli: Cannot open file \"" + dir / "none.lst" + "\". No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const TCommandResult result = Cli(c.Arguments);
        // 1 is the exit code for a well-formed command that fails in its work; a malformed command
        // gives 2.
        EXPECT_EQ(result.ExitCode, 1) << c.Arguments;
        EXPECT_EQ(result.Errors, c.Message);
    }
    // A list that cannot be read replaces nothing.
    EXPECT_FALSE(fs::exists(dir / "b.zip"));
}

TEST(PackCli, WrongUsageExitsWith2AndWritesNothing)
{
    TTempDir dir;
    WriteFileText(dir / "f.txt", "f");
    const std::string archive = ShellQuote(dir / "out.zip");
    const std::string file = ShellQuote(dir / "f.txt");
    // f.txt exists and could be packed or read as a list, so these commands can fail only for
    // their form: a missing archive, source or list, an unknown option, or files given together
    // with --from.
    const std::string usages[] = {
        "pack",
        "pack -0",
        "pack " + archive,
        "pack -0 " + archive,
        "pack " + archive + " --from",
        "pack " + archive + " --from " + file + " " + file,
        "pack -9 " + archive + " " + file,
        "pack " + archive + " " + file + " --from " + file,
    };
    for (const auto& usage : usages) {
        const TCommandResult result = Cli(usage);
        EXPECT_EQ(result.ExitCode, 2) << usage;
        EXPECT_NE(result.Errors.find("Usage:"), std::string::npos) << usage;
        EXPECT_FALSE(fs::exists(dir / "out.zip")) << usage;
    }
}

TEST(PackCli, ArchiveThatIsItsOwnSourceOrListFailsAndReplacesNothing)
{
    TTempDir dir;
    WriteFileText(dir / "notes.txt", "the user's notes");
    // The list names a file that exists, so in the second case the only thing wrong is that the
    // archive is the list itself.
    WriteFileText(dir / "files.lst", dir / "notes.txt" + "\n");
    const std::string inUse = "The process cannot access the file because it is being used by another process";
    const struct {
        std::string Arguments;
        std::string Message;
    } cases[] = {
        {"pack " + ShellQuote(dir / "notes.txt") + " " + ShellQuote(dir / "notes.txt"),
         "compactador-cli: Cannot open file \"" + dir / "notes.txt" + "\". " + inUse + "\n"},
        {"pack " + ShellQuote(dir / "files.lst") + " --from " + ShellQuote(dir / "files.lst"),
         "compactador-cli: Cannot open file \"" + dir / "files.lst" + "\". " + inUse + "\n"},
    };
    for (const auto& c : cases) {
        const TCommandResult result = Cli(c.Arguments);
        EXPECT_EQ(result.ExitCode, 1) << c.Arguments;
        EXPECT_EQ(result.Errors, c.Message);
    }
    EXPECT_EQ(testing_support::ReadFileText(dir / "notes.txt"), "the user's notes");
    EXPECT_EQ(testing_support::ReadFileText(dir / "files.lst"), dir / "notes.txt" + "\n");
    // Only the two original files may remain, with no temporary file beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

// The list may come from anything that can be read to its end; its size says nothing.
TEST(PackCli, ListFromAPipeIsReadToItsEnd)
{
    TTempDir dir;
    WriteFileText(dir / "a.txt", "a");
    WriteFileText(dir / "b.txt", "b");
    const std::string list = dir / "a.txt" + "\n" + dir / "b.txt" + "\n";
    const std::string archive = ShellQuote(dir / "out.zip");
    const std::string cli = ShellQuote(CliPath());
    // Three sources without a useful size: standard input, bash's process substitution, which
    // plain sh need not have, and a named FIFO. The FIFO's writer runs in the background because
    // opening a FIFO waits for the other end; in the foreground it would block before the CLI
    // started.
    const std::string feeds[] = {
        "printf %s " + ShellQuote(list) + " | " + cli + " pack " + archive + " --from /dev/stdin",
        "bash -c " + ShellQuote(cli + " pack " + archive + " --from <(printf %s " + ShellQuote(list) + ")"),
        "mkfifo " + ShellQuote(dir / "list.fifo") + " && (printf %s " + ShellQuote(list) + " > " +
            ShellQuote(dir / "list.fifo") + " &) && " + cli + " pack " + archive + " --from " +
            ShellQuote(dir / "list.fifo"),
    };
    for (const auto& feed : feeds) {
        // A reader that never sees the end is stopped after 20 seconds and shows as a nonzero exit
        // code. timeout starts a single program, so the feed with its pipes goes through sh -c.
        const TCommandResult result = RunCommand("timeout 20 sh -c " + ShellQuote(feed));
        EXPECT_EQ(result.ExitCode, 0) << feed << "\n" << result.Errors;
        EXPECT_EQ(Lines(RunCommand("unzip -Z1 " + archive).Output), (std::vector<std::string>{"a.txt", "b.txt"}))
            << feed;
        // Without this the next feed could pass on the archive the previous one made.
        fs::remove(dir / "out.zip");
    }
}

// A pack killed at any moment leaves the old archive byte for byte, or the complete new one.
// Where the kill lands depends on the machine's speed; every outcome is checked either way.
TEST(PackCli, KilledPackLeavesTheOldArchiveOrTheCompleteNewOne)
{
    TTempDir dir;
    const std::string archive = dir / "out.zip";
    WriteFileText(dir / "old.txt", "the old archive");
    ASSERT_EQ(Cli("pack " + ShellQuote(archive) + " " + ShellQuote(dir / "old.txt")).ExitCode, 0);
    const TBytes oldArchive = ReadFileBytes(archive);
    WriteFileBytes(dir / "big.bin", RandomBytes(32 << 20, 3));
    for (const char* delay : {"0.05", "0.2", "0.5", "1"}) {
        // SIGKILL cannot be caught, so the CLI gets no chance to tidy up. The wait returns once
        // the process is gone, so nothing is still writing when the archive is read. If the pack
        // ended before the delay, kill merely fails, and the command's result is not used.
        RunCommand(ShellQuote(CliPath()) + " pack " + ShellQuote(archive) + " " + ShellQuote(dir / "big.bin") +
                   " & pid=$!; sleep " + delay + "; kill -KILL $pid; wait $pid");
        // The old archive is intact, so the next delay can start from it. Any other content has to
        // pass as the complete new archive below; a partly written one would fail there.
        if (ReadFileBytes(archive) == oldArchive)
            continue;
        const TCommandResult tested = Cli("test " + ShellQuote(archive));
        EXPECT_EQ(tested.ExitCode, 0) << "killed after " << delay << " s: " << tested.Errors;
        EXPECT_EQ(Lines(tested.Output), (std::vector<std::string>{"OK\tbig.bin", "No errors in 1 entries"}));
        // Puts the old archive back, so that the next, longer delay again starts from it and the
        // comparison above keeps its meaning.
        WriteFileBytes(archive, oldArchive);
    }
}
