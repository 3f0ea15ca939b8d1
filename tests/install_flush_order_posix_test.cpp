// What reaches the disk before what, read from the system calls of compactador-cli (strace):
// an install forces every staged file to the disk before the first move, the record's lines
// before the moves they announce, and the folders after the moves and before the record is
// removed; a pack forces its archive's folder after the rename that put the archive in place.
#include "support/raw_archive.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// One system call of the trace: its name, and its arguments with each descriptor's path.
struct TCall {
    std::string Name;
    std::string Arguments;
};

std::vector<TCall> TraceOf(const TTempDir& temp, const std::string& arguments)
{
    const std::string trace = temp / "trace.txt";
    const TCommandResult run =
        // LeakSanitizer cannot run under a tracer: a build with sanitizers leaves it out here.
        RunCommand("cd " + ShellQuote(temp.Path().string()) + " && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -s 64" +
                   " -o " + ShellQuote(trace) +
                   " -e trace=fsync,fdatasync,syncfs,rename,renameat,renameat2,unlink,unlinkat,write " +
                   ShellQuote(CliPath()) + " " + arguments);
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    std::vector<TCall> calls;
    std::istringstream lines(ReadFileText(trace));
    const std::regex call(R"(^(?:\d+ +)?(\w+)\((.*)\) += (-?\d+).*$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, call) && match[3] != "-1")
            calls.push_back({match[1], match[2]});
    }
    return calls;
}

bool IsFlush(const TCall& call)
{
    return call.Name == "fsync" || call.Name == "fdatasync" || call.Name == "syncfs";
}

bool IsRename(const TCall& call)
{
    return call.Name.starts_with("rename");
}

bool Mentions(const TCall& call, const std::string& text)
{
    return call.Arguments.find(text) != std::string::npos;
}

// The first descriptor argument's path: "fsync(4</tmp/x/dest>)" gives "/tmp/x/dest".
std::string FirstPath(const TCall& call)
{
    const std::size_t open = call.Arguments.find('<');
    const std::size_t close = call.Arguments.find('>', open);
    return open == std::string::npos ? std::string() : call.Arguments.substr(open + 1, close - open - 1);
}

class FlushOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HasProgram("strace")) << "strace is needed (tools/install-deps.sh installs it)";
        fs::create_directories(FTemp.Path() / "dest");
        for (const char* name : {"a.txt", "b.txt"})
            WriteFileText(HostPath(FTemp.Path() / "dest", name), std::string("old ") + name);
        WriteFileBytes(FTemp / "update.zip", BuildArchive({StoredEntry("a.txt", "new a"), StoredEntry("b.txt", "new b"),
                                                           StoredEntry("sub/c.txt", "new c")}));
    }

    TTempDir FTemp;
};

TEST_F(FlushOrder, AnInstallFlushesStagedDataAndItsRecordBeforeTheMovesAndTheFoldersBeforeItEnds)
{
    const std::vector<TCall> calls = TraceOf(FTemp, "unpack update.zip dest");
    const std::string record = (FTemp.Path() / "dest" / ".compactador-install").string();
    std::size_t firstMove = calls.size();
    for (std::size_t i = 0; i < calls.size() && firstMove == calls.size(); ++i)
        if (IsRename(calls[i]) && Mentions(calls[i], ".part\""))
            firstMove = i;
    ASSERT_LT(firstMove, calls.size());

    // Every staged file: the whole file system, or each file, before the first move.
    bool stagedFlushed = false;
    for (std::size_t i = 0; i < firstMove; ++i)
        stagedFlushed = stagedFlushed || calls[i].Name == "syncfs";
    EXPECT_TRUE(stagedFlushed);

    // Each move of a staged file follows the record's moving line and its flush.
    bool announced = false;
    bool recordFlushed = false;
    std::size_t lastMove = 0;
    std::size_t moves = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const TCall& call = calls[i];
        if (call.Name == "write" && FirstPath(call) == record && Mentions(call, "moving")) {
            announced = true;
            recordFlushed = false;
        } else if (IsFlush(call) && FirstPath(call) == record) {
            recordFlushed = true;
        } else if (IsRename(call) && Mentions(call, ".part\"")) {
            EXPECT_TRUE(announced && recordFlushed) << "move " << i << ": " << call.Arguments;
            lastMove = i;
            ++moves;
        }
    }
    EXPECT_EQ(moves, 3u);

    // Both folders that got files are flushed after the last move, before the record goes.
    std::size_t recordRemoved = calls.size();
    for (std::size_t i = lastMove; i < calls.size(); ++i)
        if (calls[i].Name.starts_with("unlink") && Mentions(calls[i], "\".compactador-install\""))
            recordRemoved = i;
    ASSERT_LT(recordRemoved, calls.size());
    for (const fs::path& folder : {FTemp.Path() / "dest", FTemp.Path() / "dest" / "sub"}) {
        bool flushed = false;
        for (std::size_t i = lastMove; i < recordRemoved; ++i)
            flushed = flushed || (IsFlush(calls[i]) && FirstPath(calls[i]) == folder.string());
        EXPECT_TRUE(flushed) << folder;
    }
}

TEST_F(FlushOrder, APackFlushesTheArchiveBeforeItsRenameAndTheFolderAfterIt)
{
    WriteFileText(FTemp / "source.txt", "to pack");
    const std::vector<TCall> calls = TraceOf(FTemp, "pack out.zip source.txt");
    std::size_t rename = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (IsRename(calls[i]) && Mentions(calls[i], "\"out.zip\""))
            rename = i;
    ASSERT_LT(rename, calls.size());
    bool archiveFlushed = false;
    for (std::size_t i = 0; i < rename; ++i)
        archiveFlushed = archiveFlushed || (IsFlush(calls[i]) && FirstPath(calls[i]).ends_with(".part"));
    EXPECT_TRUE(archiveFlushed);
    bool folderFlushed = false;
    for (std::size_t i = rename; i < calls.size(); ++i)
        folderFlushed = folderFlushed || (IsFlush(calls[i]) && FirstPath(calls[i]) == FTemp.Path().string());
    EXPECT_TRUE(folderFlushed);
}

} // namespace
