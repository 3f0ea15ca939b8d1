// Helpers shared by the suites: temporary folders, whole-file reads and writes, and
// running external commands (the CLI and the peer ZIP tools).
#pragma once

#include "platform/host_fixtures.h"
#include "platform/stream.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace testing_support {

// A path from the program's UTF-8 text and back; on Windows the narrow forms of
// std::filesystem would use the ANSI code page instead.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // Path of a name inside the folder, as a string.
    std::string operator/(const std::string& name) const { return Utf8Of(FPath / PathOf(name)); }

private:
    std::filesystem::path FPath;
};

// folder joined with a relative path written with '/', which becomes the host's separator,
// the way the program names the files it writes.
std::string HostPath(const std::string& folder, std::string relative);

platform::TBytes ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
void WriteFileBytes(const std::string& path, const platform::TBytes& bytes);
void WriteFileText(const std::string& path, const std::string& text);
platform::TBytes BytesOf(const std::string& text);
// Takes every write permission away (on Windows: sets the read-only attribute).
void MakeReadOnly(const std::string& path);

struct TCommandResult {
    int ExitCode = -1;
    std::string Output; // stdout
    std::string Errors; // stderr
};

// Runs a shell command line and captures its output and exit code.
TCommandResult RunCommand(const std::string& commandLine);
// Quotes one argument for the shell.
std::string ShellQuote(const std::string& argument);
// True when the program is on PATH.
bool HasProgram(const std::string& name);

// The message of the exception the action raises, or "no error" when it raises none.
std::string ErrorOf(const std::function<void()>& action);
// count pseudo-random bytes, the same for the same seed.
platform::TBytes RandomBytes(std::size_t count, unsigned seed);

// The system's text for a missing file (ENOENT; ERROR_FILE_NOT_FOUND on Windows), as
// platform errors show it.
std::string MissingFileText();
// The system's text for one of the host's error codes of platform::fixtures, e.g.
// HostErrorText(&THostErrorCodes::FolderAsFile).
std::string HostErrorText(int platform::fixtures::THostErrorCodes::*which);

std::string FixturePath(const std::string& name);
std::string CliPath();

} // namespace testing_support
