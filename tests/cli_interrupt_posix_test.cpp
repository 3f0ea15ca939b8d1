// Ctrl-C (SIGINT) and SIGTERM sent to compactador-cli pack and unpack while they work act
// as the window's Cancel: the command ends with "Operation aborted" and the exit code a
// shell gives a process ended by the signal, and leaves the archive, or the installation,
// exactly as it was: no temporary file, no install record. A second signal while it
// stops ends nothing either.
#include "support/test_support.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Large enough that the command is still reading it when the signal comes.
constexpr std::size_t BIG_FILE_SIZE = 64 << 20;

// compactador-cli started in a folder, its stderr kept in a file, its stdout dropped.
class TRunningCli {
public:
    TRunningCli(const std::string& folder, const std::vector<std::string>& arguments, const std::string& errorsFile)
    {
        // Everything the child needs is made before the fork: after it, only calls that
        // are safe in a copy of a threaded process.
        std::vector<std::string> argv = {CliPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        FPid = ::fork();
        if (FPid == 0) {
            const int errors = ::open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int nothing = ::open("/dev/null", O_WRONLY);
            if (::chdir(folder.c_str()) != 0 || errors < 0 || nothing < 0 || ::dup2(errors, STDERR_FILENO) < 0 ||
                ::dup2(nothing, STDOUT_FILENO) < 0)
                ::_exit(127);
            ::execv(pointers[0], pointers.data());
            ::_exit(127);
        }
    }

    ~TRunningCli()
    {
        if (FPid > 0 && !FExitCode) {
            ::kill(FPid, SIGKILL);
            Wait();
        }
    }

    TRunningCli(const TRunningCli&) = delete;
    TRunningCli& operator=(const TRunningCli&) = delete;

    bool Started() const { return FPid > 0; }

    // Whether it has ended; its exit code is then known.
    bool Ended()
    {
        if (!FExitCode)
            Collect(WNOHANG);
        return FExitCode.has_value();
    }

    void Signal(int signal) const { ::kill(FPid, signal); }

    // The exit code; a process ended by a signal shows as the signal's number, negated.
    int Wait()
    {
        while (!FExitCode)
            Collect(0);
        return *FExitCode;
    }

private:
    void Collect(int options)
    {
        int status = 0;
        const pid_t ended = ::waitpid(FPid, &status, options);
        if (ended == FPid)
            FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        else if (ended < 0 && errno != EINTR)
            FExitCode = -1;
    }

    pid_t FPid = -1;
    std::optional<int> FExitCode;
};

bool HoldsTemporaryFile(const fs::path& folder)
{
    std::error_code ignored;
    for (fs::directory_iterator item(folder, ignored), end; !ignored && item != end; item.increment(ignored))
        if (item->path().filename().string().ends_with(".part"))
            return true;
    return false;
}

using TInterruptCase = std::tuple<std::string, std::vector<int>>;

class CliInterrupt : public ::testing::TestWithParam<TInterruptCase> {
protected:
    void SetUp() override
    {
        // Incompressible, and quick to make in a build with sanitizers too.
        ASSERT_EQ(RunCommand("head -c " + std::to_string(BIG_FILE_SIZE) + " /dev/urandom > " +
                             ShellQuote(FTemp / "big.bin"))
                      .ExitCode,
                  0);
        WriteFileText(FTemp / "new.txt", "new");
        fs::create_directory(FTemp.Path() / "out");
        fs::create_directory(FTemp.Path() / "dest");
        WriteFileText(FTemp / "old.txt", "the old archive");
        ASSERT_EQ(Cli("pack out/out.zip old.txt").ExitCode, 0);
        // The update replaces a file of the installation and adds one beside a hidden file.
        ASSERT_EQ(Cli("pack -0 update.zip big.bin new.txt").ExitCode, 0);
        WriteFileText(FTemp / "dest/big.bin", "installed");
        WriteFileText(FTemp / "dest/.settings", "kept");
    }

    TCommandResult Cli(const std::string& arguments) const
    {
        return RunCommand("cd " + ShellQuote(Utf8Of(FTemp.Path())) + " && " + ShellQuote(CliPath()) + " " +
                          arguments);
    }

    TTempDir FTemp;
};

TEST_P(CliInterrupt, CommandStopsLeavingEverythingAsItWas)
{
    const auto& [command, signals] = GetParam();
    const bool pack = command == "pack";
    // Deflate keeps the pack busy; the stored entry is copied in blocks, each a point where
    // the install may stop.
    const std::vector<std::string> arguments =
        pack ? std::vector<std::string>{"pack", "out/out.zip", "big.bin", "new.txt"}
             : std::vector<std::string>{"unpack", "update.zip", "dest"};
    const fs::path watched = FTemp.Path() / (pack ? "out" : "dest");
    const TTreeSnapshot before = SnapshotOf(watched);

    TRunningCli cli(Utf8Of(FTemp.Path()), arguments, FTemp / "errors.txt");
    ASSERT_TRUE(cli.Started());
    // Under way once its first temporary file is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!HoldsTemporaryFile(watched) && !cli.Ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_FALSE(cli.Ended()) << "it ended before it was signalled: " << ReadFileText(FTemp / "errors.txt");
    // A second signal comes a moment after the first, most likely while the command stops.
    for (std::size_t i = 0; i < signals.size(); ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cli.Signal(signals[i]);
    }

    // The exit code of the signal taken first; the command exits, it is not killed.
    const int exitCode = cli.Wait();
    EXPECT_TRUE(exitCode == 128 + signals.front() || exitCode == 128 + signals.back()) << exitCode;
    EXPECT_EQ(ReadFileText(FTemp / "errors.txt"), "compactador-cli: Operation aborted\n");
    EXPECT_EQ(SnapshotOf(watched), before);
}

std::string CaseName(const ::testing::TestParamInfo<TInterruptCase>& info)
{
    const auto& [command, signals] = info.param;
    std::string name = command;
    for (const int signal : signals)
        name += signal == SIGINT ? "_sigint" : "_sigterm";
    return name;
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterrupt,
                         ::testing::Combine(::testing::Values("pack", "unpack"),
                                            ::testing::Values(std::vector<int>{SIGINT}, std::vector<int>{SIGTERM},
                                                              std::vector<int>{SIGINT, SIGTERM},
                                                              std::vector<int>{SIGTERM, SIGTERM})),
                         CaseName);

} // namespace
