// Running compactador-cli unpack with the install's test hook (commands/install_test_hook.h),
// so that it is killed at an exact step, as a kill from outside would stop it.
#pragma once

#include "platform/directory_handle.h"
#include "support/test_support.h"

#include <filesystem>
#include <string>

namespace testing_support {

// The exit code a shell shows for a process killed with SIGKILL, which the hook uses too.
inline constexpr int KILLED_EXIT_CODE = 128 + 9;

// compactador-cli unpack ARCHIVE dest, run in folder; with killAt ("STEP:N"), killed there.
inline TCommandResult UnpackKilledAt(const std::filesystem::path& folder, const std::string& archive,
                                     const std::string& killAt = "")
{
    const std::string hook = killAt.empty() ? "" : "COMPACTADOR_TEST_KILL_INSTALL=" + killAt + " ";
    return RunCommand("cd " + ShellQuote(folder.string()) + " && " + hook + ShellQuote(CliPath()) + " unpack " +
                      ShellQuote(archive) + " dest");
}

// Whether an install into a temporary folder sets an old file aside by swapping names with
// its staged file: one move where the host and the file system can, else two.
inline bool TemporaryFoldersSwapNames()
{
    const TTempDir probe;
    WriteFileText(probe / "a", "a");
    WriteFileText(probe / "b", "b");
    return platform::TDirectoryHandle::Open(probe.Path().string(), false).ExchangeClosedFiles("a", "b");
}

} // namespace testing_support
