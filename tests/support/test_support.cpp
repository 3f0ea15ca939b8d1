/*
 * Gives the suites their paths, scratch folders, file contents, shell commands and expected error
 * texts. Paths travel as UTF-8 strings and go through PathOf just before the file system is
 * touched, so names outside ASCII survive on each host. RunCommand builds on the others: it keeps
 * a command's stderr in a file inside a TTempDir, quotes that file's path with ShellQuote and
 * reads it back with ReadFileText. Helpers that cannot open a file or start a command throw
 * std::runtime_error, which ends the calling test.
 */
#include "support/test_support.h"

#include "platform/host_fixtures.h"
#include "platform/paths.h"
#include "platform/system_error_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

fs::path PathOf(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TTempDir::TTempDir()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    // create_directory returns false when the name already exists, so a collision just draws
    // another number; a real failure, such as a missing parent, throws at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("compactador-test-" + std::to_string(random()));
        if (fs::create_directory(candidate)) {
            FPath = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TTempDir::~TTempDir()
{
    // The error_code overloads keep the destructor from throwing. Each folder gets its owner
    // permissions before the iterator steps on, so it can then be entered and emptied.
    std::error_code ignored;
    // Read-only files and folders left by tests must not stop the clean-up.
    for (auto it = fs::recursive_directory_iterator(FPath, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(FPath, ignored);
}

std::string HostPath(const std::string& folder, std::string relative)
{
    std::replace(relative.begin(), relative.end(), '/', platform::PATH_DELIMITER);
    return platform::IncludeTrailingPathDelimiter(folder) + relative;
}

platform::TBytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return platform::TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::string& path)
{
    const platform::TBytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteFileBytes(const std::string& path, const platform::TBytes& bytes)
{
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFileText(const std::string& path, const std::string& text)
{
    WriteFileBytes(path, BytesOf(text));
}

platform::TBytes BytesOf(const std::string& text)
{
    return platform::TBytes(text.begin(), text.end());
}

void MakeReadOnly(const std::string& path)
{
    fs::permissions(PathOf(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

std::string ShellQuote(const std::string& argument)
{
    // Within single quotes the shell takes every character literally except the quote itself,
    // which closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'. An
    // empty argument becomes '' and still counts as one.
    std::string quoted = "'";
    for (const char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

TCommandResult RunCommand(const std::string& commandLine)
{
    const TTempDir scratch;
    const std::string errorsFile = scratch / "stderr";
    // The parentheses make the redirection cover the whole command line, so "cd x && tool" has the
    // errors of both parts captured.
    const std::string full = "(" + commandLine + ") 2>" + ShellQuote(errorsFile);
    TCommandResult result;
    platform::fixtures::TCommandPipe command(full);
    if (command.File() == nullptr)
        throw std::runtime_error("cannot run " + commandLine);
    std::array<char, 4096> buffer{};
    // Output is drained before Close: a command that fills the pipe would otherwise block and not
    // end.
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), command.File())) > 0;)
        result.Output.append(buffer.data(), got);
    result.ExitCode = command.Close();
    std::error_code ignored;
    if (fs::exists(errorsFile, ignored))
        result.Errors = ReadFileText(errorsFile);
    return result;
}

bool HasProgram(const std::string& name)
{
    return RunCommand("command -v " + ShellQuote(name) + " >/dev/null").ExitCode == 0;
}

std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

platform::TBytes RandomBytes(std::size_t count, unsigned seed)
{
    // The standard fixes this generator's sequence, and no distribution is used, so a seed gives
    // the same bytes with each library. The cast keeps the low eight bits.
    std::mt19937 random(seed);
    platform::TBytes bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

std::string MissingFileText()
{
    return platform::SystemErrorText(platform::fixtures::HostErrorCodes().MissingFile);
}

std::string HostErrorText(int platform::fixtures::THostErrorCodes::*which)
{
    return platform::SystemErrorText(platform::fixtures::HostErrorCodes().*which);
}

std::string FixturePath(const std::string& name)
{
    return std::string(FIXTURES_DIR) + "/" + name;
}

std::string CliPath()
{
    return CLI_PATH;
}

} // namespace testing_support
