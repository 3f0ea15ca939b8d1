// compactador-cli on a small volume that fills up at every stage of writing: while an
// entry is written, at the central directory, at the end record and while a file is closed.
// A command that fails exits 1 with its fixed text, leaves what was at the destination
// byte for byte, and leaves no temporary file; a command that succeeds wrote everything.
//
// The volume is a tmpfs, which counts whole 4 KiB pages: a file of n bytes fits when
// ceil(n / 4096) pages are free, so where each write must fail can be computed exactly.
#include "support/file_tree.h"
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

constexpr std::size_t PAGE = 4096;
constexpr std::size_t VOLUME_PAGES = 16;
constexpr const char* VOLUME_OPTIONS = "size=64k";
// Sizes of the records around a stored entry named with one byte.
constexpr std::size_t LOCAL_HEADER = 30 + 1;
constexpr std::size_t CENTRAL_HEADER = 46 + 1;
constexpr std::size_t END_RECORD = 22;

std::size_t PagesFor(std::size_t bytes)
{
    return (bytes + PAGE - 1) / PAGE;
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(FTemp.Path() / "volume");
        FMount = std::make_unique<platform::fixtures::TSmallVolume>(FVolume, VOLUME_OPTIONS);
        if (!FMount->Mounted())
            GTEST_SKIP() << "needs root and a host that lets it mount a tmpfs";
    }

    TCommandResult Cli(const std::string& arguments) const
    {
        return RunCommand(ShellQuote(CliPath()) + " " + arguments);
    }

    // Takes whole pages of the volume, so that only freePages remain.
    void LeaveFreePages(std::size_t freePages, std::size_t pagesInUse)
    {
        fs::remove(PathOf(FVolume + "/ballast"));
        const std::size_t ballast = VOLUME_PAGES - pagesInUse - freePages;
        if (ballast > 0)
            WriteFileBytes(FVolume + "/ballast", platform::TBytes(ballast * PAGE, 0x42));
    }

    // A failure is one of the two write texts, and nothing else was printed.
    static void ExpectWriteFailure(const TCommandResult& result, const std::string& situation)
    {
        EXPECT_EQ(result.ExitCode, 1) << situation;
        EXPECT_TRUE(result.Errors == "compactador-cli: Stream write error\n" ||
                    result.Errors == "compactador-cli: Error writing zip file\n")
            << situation << ": " << result.Errors;
        EXPECT_EQ(result.Output, "") << situation;
    }

    TTempDir FTemp;
    const std::string FVolume = FTemp / "volume";
    std::unique_ptr<platform::fixtures::TSmallVolume> FMount;
};

TEST_F(FullDisk, PackFailsAtEveryStageOfTheArchiveAndKeepsTheOldOne)
{
    // One stored entry, sized byte by byte so that the space runs out inside its data,
    // inside the central directory, inside the end record, or not at all.
    const std::string archive = FVolume + "/out.zip";
    const std::string oldArchive = "the archive that was there";
    WriteFileText(archive, oldArchive);
    const std::size_t freeBytes = (VOLUME_PAGES - 1) * PAGE;
    int failedInData = 0, failedInDirectory = 0, failedInEndRecord = 0, succeeded = 0;
    for (std::size_t total = freeBytes - 6; total <= freeBytes + CENTRAL_HEADER + END_RECORD + 9; total += 3) {
        const std::size_t dataSize = total - LOCAL_HEADER - CENTRAL_HEADER - END_RECORD;
        WriteFileBytes(FTemp / "f", platform::TBytes(dataSize, 0x61));
        const auto result = Cli("pack -0 " + ShellQuote(archive) + " " + ShellQuote(FTemp / "f"));
        const std::string situation = "archive of " + std::to_string(total) + " bytes";
        if (total <= freeBytes) {
            ++succeeded;
            ASSERT_EQ(result.ExitCode, 0) << situation << ": " << result.Errors;
            EXPECT_EQ(ReadFileBytes(archive).size(), total);
            EXPECT_EQ(Cli("test " + ShellQuote(archive)).ExitCode, 0) << situation;
            WriteFileText(archive, oldArchive);
            continue;
        }
        if (total - END_RECORD - CENTRAL_HEADER > freeBytes)
            ++failedInData;
        else if (total - END_RECORD > freeBytes)
            ++failedInDirectory;
        else
            ++failedInEndRecord;
        ExpectWriteFailure(result, situation);
        EXPECT_EQ(ReadFileText(archive), oldArchive) << situation;
        EXPECT_EQ(TreeNames(ReadTree(FVolume)), std::vector<std::string>{"out.zip"}) << situation;
    }
    // The sweep really met every stage.
    EXPECT_GT(failedInData, 0);
    EXPECT_GT(failedInDirectory, 0);
    EXPECT_GT(failedInEndRecord, 0);
    EXPECT_GT(succeeded, 0);
}

TEST_F(FullDisk, PackOfSeveralDeflatedFilesFailsAtEveryFillLevelUntilItFits)
{
    // Incompressible sources, so the archive is as large as they are; each fill level
    // leaves one page less, down to none.
    std::string sources;
    for (int i = 0; i < 5; ++i) {
        const std::string name = FTemp / ("source" + std::to_string(i) + ".bin");
        WriteFileBytes(name, RandomBytes(9000, static_cast<unsigned>(i)));
        sources += " " + ShellQuote(name);
    }
    ASSERT_EQ(Cli("pack " + ShellQuote(FTemp / "reference.zip") + sources).ExitCode, 0);
    const std::size_t archivePages = PagesFor(ReadFileBytes(FTemp / "reference.zip").size());
    const std::string archive = FVolume + "/out.zip";
    const std::string oldArchive = "the archive that was there";
    WriteFileText(archive, oldArchive);
    for (std::size_t freePages = 0; freePages <= archivePages; ++freePages) {
        LeaveFreePages(freePages, 1);
        const auto result = Cli("pack " + ShellQuote(archive) + sources);
        const std::string situation = std::to_string(freePages) + " free pages";
        if (freePages == archivePages) {
            EXPECT_EQ(result.ExitCode, 0) << situation << ": " << result.Errors;
            EXPECT_EQ(ReadFileBytes(archive), ReadFileBytes(FTemp / "reference.zip"));
            continue;
        }
        ExpectWriteFailure(result, situation);
        EXPECT_EQ(ReadFileText(archive), oldArchive) << situation;
        EXPECT_EQ(TreeNames(ReadTree(FVolume)), (std::vector<std::string>{"ballast", "out.zip"})) << situation;
    }
}

TEST_F(FullDisk, UnpackFailsWhileAFileIsWrittenOrClosedAndKeepsTheInstalledFile)
{
    // The new file is sized byte by byte around the space that is free beside the old one
    // and the install's record, which takes a page while the install runs.
    const std::string folder = FVolume + "/app";
    fs::create_directory(PathOf(folder));
    const std::string installed = "the installed version";
    const std::size_t freeBytes = (VOLUME_PAGES - 2) * PAGE;
    int failed = 0, succeeded = 0;
    for (std::size_t size = freeBytes - 5; size <= freeBytes + 5; ++size) {
        WriteFileText(folder + "/program.bin", installed);
        for (const bool deflated : {false, true}) {
            const platform::TBytes content = RandomBytes(size, static_cast<unsigned>(size));
            WriteFileBytes(FTemp / "update.zip", BuildArchive({deflated ? DeflatedEntry("program.bin", content)
                                                                        : StoredEntry("program.bin", content)}));
            const auto result = Cli("unpack " + ShellQuote(FTemp / "update.zip") + " " + ShellQuote(folder));
            const std::string situation = std::to_string(size) + (deflated ? " deflated" : " stored") + " bytes";
            if (size <= freeBytes) {
                ++succeeded;
                EXPECT_EQ(result.ExitCode, 0) << situation << ": " << result.Errors;
                EXPECT_EQ(ReadFileBytes(folder + "/program.bin"), content) << situation;
                WriteFileText(folder + "/program.bin", installed);
                continue;
            }
            ++failed;
            EXPECT_EQ(result.ExitCode, 1) << situation;
            EXPECT_EQ(result.Errors, "compactador-cli: Stream write error\n") << situation;
            EXPECT_EQ(ReadFileText(folder + "/program.bin"), installed) << situation;
            EXPECT_EQ(TreeNames(ReadTree(folder)), std::vector<std::string>{"program.bin"}) << situation;
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(succeeded, 0);
}

TEST_F(FullDisk, UnpackOfSeveralFilesInstallsAllOrNothingAtEveryFillLevel)
{
    // Three files of three pages each over their installed versions of one page each, one
    // of them in a folder the install makes: every new file is written before any old one
    // goes, and the install's record takes a page, so all fit from 10 free pages on. Below
    // that, space runs out while one file or another is written, and the installation
    // stays as it was, down to its modes and times.
    const std::string folder = FVolume + "/app";
    const std::vector<std::string> names = {"a.bin", "b.bin", "sub/c.bin"};
    std::vector<TRawEntry> entries;
    std::vector<platform::TBytes> contents;
    for (const std::string& name : names) {
        contents.push_back(RandomBytes(3 * PAGE - 100, static_cast<unsigned>(name[0])));
        entries.push_back(DeflatedEntry(name, contents.back()));
    }
    WriteFileBytes(FTemp / "update.zip", BuildArchive(entries));
    constexpr std::size_t ENOUGH_PAGES = 10;
    for (std::size_t freePages = 0; freePages <= ENOUGH_PAGES; ++freePages) {
        fs::remove_all(PathOf(folder));
        fs::create_directory(PathOf(folder));
        for (const char* name : {"a.bin", "b.bin", "c.bin"})
            WriteFileText(folder + "/" + name, std::string("installed ") + name);
        LeaveFreePages(freePages, 3);
        const TTreeSnapshot before = SnapshotOf(PathOf(folder));
        const auto result = Cli("unpack " + ShellQuote(FTemp / "update.zip") + " " + ShellQuote(folder));
        const std::string situation = std::to_string(freePages) + " free pages";
        if (freePages == ENOUGH_PAGES) {
            EXPECT_EQ(result.ExitCode, 0) << situation << ": " << result.Errors;
            for (std::size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(ReadFileBytes(folder + "/" + names[i]), contents[i]) << names[i];
            EXPECT_EQ(TreeNames(ReadTree(folder)),
                      (std::vector<std::string>{"a.bin", "b.bin", "c.bin", "sub/", "sub/c.bin"}));
            continue;
        }
        EXPECT_EQ(result.ExitCode, 1) << situation;
        EXPECT_EQ(result.Errors, "compactador-cli: Stream write error\n") << situation;
        EXPECT_EQ(SnapshotOf(PathOf(folder)), before) << situation;
    }
}

} // namespace
