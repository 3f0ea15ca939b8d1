// Two compactador-cli processes writing one destination at the same time: two packs to
// one archive, two unpacks into one folder. Whatever the interleaving, each run puts a
// complete file in place that nobody's unfinished file replaces, no failure names a file
// that exists as missing, and no temporary file stays behind.
#include "platform/system_error_text.h"
#include "support/extraction_fixture.h"
#include "support/file_tree.h"
#include "support/pack_fixture.h"
#include "support/raw_archive.h"
#include "support/test_support.h"
#include "zip/archive/zip_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A process starts many times slower under AddressSanitizer: there fewer rounds take the
// same checks through the sanitized code.
#if defined(__SANITIZE_ADDRESS__)
constexpr int ROUND_SHARE = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int ROUND_SHARE = 4;
#else
constexpr int ROUND_SHARE = 1;
#endif
#else
constexpr int ROUND_SHARE = 1;
#endif

// Rounds, and versions of the one file each unpack writes: every version both write at
// once is a chance for them to meet on it.
constexpr int PACK_ROUNDS = 60 / ROUND_SHARE;
constexpr int UNPACK_ROUNDS = 15 / ROUND_SHARE;
constexpr int UNPACKED_VERSIONS = 40;

// What the two processes of one round did, and what they wrote.
struct TRivalRound {
    int ExitCodes[2] = {-1, -1};
    std::string Errors[2];
    std::string Written; // the round's archive or folder
};

class TwoWriters : public ::testing::Test {
protected:
    // Runs rounds of compactador-cli with both argument lines at once, from the work
    // folder, where "$r" in them stands for the round's number: each round writes a
    // destination of its own, checked once all rounds have run. The whole loop is one
    // shell, since a process start is most of a round's time.
    std::vector<TRivalRound> RunRounds(int count, const std::string& first, const std::string& second,
                                       const std::string& written) const
    {
        const std::string cli = ShellQuote(CliPath());
        const std::string errors = ShellQuote(Utf8Of(FErrors.Path())) + "/$r";
        const auto result = RunCommand("cd " + ShellQuote(Utf8Of(FWork.Path())) + " || exit; r=0; while [ $r -lt " +
                                       std::to_string(count) + " ]; do " + cli + " " + first + " 2>" + errors +
                                       ".first & a=$!; " + cli + " " + second + " 2>" + errors +
                                       ".second & b=$!; wait $a; echo $?; wait $b; echo $?; r=$((r + 1)); done");
        std::istringstream codes(result.Output);
        std::vector<TRivalRound> rounds(static_cast<std::size_t>(count));
        for (int number = 0; number < count; ++number) {
            TRivalRound& round = rounds[static_cast<std::size_t>(number)];
            codes >> round.ExitCodes[0] >> round.ExitCodes[1];
            const std::string errorFile = FErrors / std::to_string(number);
            round.Errors[0] = ReadFileText(errorFile + ".first");
            round.Errors[1] = ReadFileText(errorFile + ".second");
            std::string name = written;
            name.replace(name.find("$r"), 2, std::to_string(number));
            round.Written = Work(name);
        }
        return rounds;
    }

    // Nothing stops either process: both succeed, and a failure would at least not call
    // a file that is there missing.
    static void ExpectBothSucceeded(const TRivalRound& round, int number)
    {
        const std::string missing = platform::SystemErrorText(platform::fixtures::HostErrorCodes().MissingFile);
        for (int i = 0; i < 2; ++i) {
            const std::string& errors = round.Errors[i];
            EXPECT_EQ(round.ExitCodes[i], 0) << "round " << number << ": " << errors;
            EXPECT_EQ(errors.find(missing), std::string::npos) << "round " << number << ": " << errors;
        }
    }

    std::string Work(const std::string& name) const { return FWork / name; }

    TTempDir FWork;    // what the processes read and write
    TTempDir FErrors;  // what they said
    TTempDir FScratch; // the checks' own files
};

// Each pack writes a single source of its own; the archive in place afterwards must be
// one of the two, whole.
TEST_F(TwoWriters, TwoPacksToOneArchiveEachLeaveACompleteArchive)
{
    const platform::TBytes sources[2] = {RandomBytes(1000, 1), RandomBytes(3000, 2)};
    const std::string names[2] = {"a.bin", "b.bin"};
    for (int i = 0; i < 2; ++i)
        WriteFileBytes(Work(names[i]), sources[i]);

    const auto rounds = RunRounds(PACK_ROUNDS, "pack out$r.zip a.bin", "pack out$r.zip b.bin", "out$r.zip");
    for (int number = 0; number < PACK_ROUNDS; ++number) {
        const TRivalRound& round = rounds[static_cast<std::size_t>(number)];
        ExpectBothSucceeded(round, number);

        zip::TZipFile archive;
        ASSERT_EQ(ErrorOf([&] { archive.Open(round.Written, zip::zmRead); }), "no error") << "round " << number;
        ASSERT_EQ(archive.FileCount(), 1) << "round " << number;
        const std::string name = archive.FileNames().front();
        const int source = name == names[0] ? 0 : 1;
        ASSERT_EQ(name, names[source]) << "round " << number;
        const std::string check = FScratch / std::to_string(number);
        ASSERT_EQ(ErrorOf([&] { archive.Extract(0, check); }), "no error") << "round " << number;
        ASSERT_EQ(ReadFileBytes(HostPath(check, name)), sources[source]) << "round " << number;
    }
    // Nothing else, no temporary file above all, is left beside the archives.
    EXPECT_EQ(FolderNames(Utf8Of(FWork.Path())).size(), 2u + PACK_ROUNDS);
    EXPECT_EQ(PartFilesBelow(FWork.Path()), std::vector<std::string>{});
}

// Two archives, each holding many versions of one file, unpacked into one folder at
// once: the two processes write the same file over and over. Each one's last version is
// its last word, so the file in place afterwards is the last version of one of them,
// whole.
TEST_F(TwoWriters, TwoUnpacksIntoOneFolderLeaveOnlyCompleteFiles)
{
    std::vector<TRawEntry> entries[2];
    for (int which = 0; which < 2; ++which) {
        entries[which].push_back(StoredEntry("docs/", ""));
        for (int version = 0; version < UNPACKED_VERSIONS; ++version)
            entries[which].push_back(StoredEntry("docs/same.bin", RandomBytes(100, 1000 * which + version)));
        WriteFileBytes(Work(which == 0 ? "first.zip" : "second.zip"), BuildArchive(entries[which]));
    }
    const platform::TBytes& lastFirst = entries[0].back().Data;
    const platform::TBytes& lastSecond = entries[1].back().Data;

    const auto rounds = RunRounds(UNPACK_ROUNDS, "unpack first.zip out$r", "unpack second.zip out$r", "out$r");
    for (int number = 0; number < UNPACK_ROUNDS; ++number) {
        const TRivalRound& round = rounds[static_cast<std::size_t>(number)];
        ExpectBothSucceeded(round, number);
        const auto tree = ReadTree(PathOf(round.Written));
        ASSERT_EQ(TreeNames(tree), (std::vector<std::string>{"docs/", "docs/same.bin"})) << "round " << number;
        const platform::TBytes& bytes = tree.at("docs/same.bin").Bytes;
        EXPECT_TRUE(bytes == lastFirst || bytes == lastSecond)
            << "round " << number << ": a file of " << bytes.size() << " bytes";
    }
}

// Two installs of many files into one folder at once: the second waits for the first, so
// the folder afterwards holds every file of one of the two archives, never some of each,
// and nothing of either install's own.
TEST_F(TwoWriters, TwoInstallsIntoOneFolderRunOneAfterTheOther)
{
    constexpr int FILES = 30;
    for (const char* which : {"first", "second"}) {
        std::vector<TRawEntry> entries;
        for (int file = 0; file < FILES; ++file)
            entries.push_back(StoredEntry("f" + std::to_string(file) + ".txt", std::string(which) + " " +
                                                                                   std::to_string(file)));
        WriteFileBytes(Work(std::string(which) + ".zip"), BuildArchive(entries));
    }
    const auto rounds = RunRounds(UNPACK_ROUNDS, "unpack first.zip in$r", "unpack second.zip in$r", "in$r");
    for (int number = 0; number < UNPACK_ROUNDS; ++number) {
        const TRivalRound& round = rounds[static_cast<std::size_t>(number)];
        ExpectBothSucceeded(round, number);
        const auto tree = ReadTree(PathOf(round.Written));
        ASSERT_EQ(tree.size(), static_cast<std::size_t>(FILES)) << "round " << number << ": " << TreeNames(tree).front();
        const std::string last = ReadFileText(HostPath(round.Written, "f0.txt")).substr(0, 5) == "first" ? "first"
                                                                                                       : "second";
        for (int file = 0; file < FILES; ++file) {
            const std::string name = "f" + std::to_string(file) + ".txt";
            EXPECT_EQ(ReadFileText(HostPath(round.Written, name)), last + " " + std::to_string(file))
                << "round " << number << ": " << name;
        }
    }
}

} // namespace
