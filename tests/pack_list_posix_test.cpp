// compactador-cli pack --from LIST with lists that could be read without end: a device, a
// pipe that never ends a line. A device is refused as a FILE that is one is refused, and a
// line longer than the longest Windows path stops the reading where it passes the bound.
#include "commands/archive_commands.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr std::size_t BOUND = commands::MAX_SOURCE_LINE_CHARACTERS;

std::string Repeated(const std::string& text, std::size_t count)
{
    std::string repeated;
    for (std::size_t i = 0; i < count; ++i)
        repeated += text;
    return repeated;
}

struct TListCase {
    const char* Situation;
    // Makes the list in the current folder (the case's temporary folder), in the shell.
    std::string Setup;
    std::string List;
    // The message after "compactador-cli: ", with "$" for the temporary folder. A list read
    // whole fails on its long line as on a path too long to open.
    std::string Error;
};

std::string WithFolder(std::string text, const std::string& folder)
{
    for (std::size_t at; (at = text.find('$')) != std::string::npos;)
        text.replace(at, 1, folder);
    return text;
}

std::string PathTooLong(const std::string& name)
{
    return "Cannot open file \"$/" + name + "\". File name too long";
}

std::string LineTooLong(int line, const std::string& list)
{
    return "Line " + std::to_string(line) + " of the list \"" + list + "\" is longer than 32767 characters";
}

class PackListBounds : public ::testing::TestWithParam<TListCase> {};

TEST_P(PackListBounds, EndlessListIsRefusedAndNoArchiveIsMade)
{
    const TListCase& c = GetParam();
    TTempDir dir;
    const std::string folder = Utf8Of(fs::canonical(dir.Path()));
    WriteFileText(dir / "a.txt", "a");
    // A failure to stop shows as the timeout's exit code, not as a test that never ends.
    const TCommandResult result =
        RunCommand("cd " + ShellQuote(folder) + " && " + c.Setup + " timeout 120 " + ShellQuote(CliPath()) +
                   " pack out.zip --from " + ShellQuote(c.List));
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_TRUE(result.Errors == "compactador-cli: " + WithFolder(c.Error, folder) + "\n")
        << result.Errors.substr(0, 300);
    EXPECT_FALSE(fs::exists(dir.Path() / "out.zip"));
}

// printf '%*s' N '' writes N spaces, which sed turns into the character wanted.
std::string LineOf(std::size_t count, const std::string& character)
{
    return "printf '%*s' " + std::to_string(count) + " '' | sed 's/ /" + character + "/g'";
}

INSTANTIATE_TEST_SUITE_P(
    Lists, PackListBounds,
    ::testing::Values(
        TListCase{"zero_device", "", "/dev/zero", "Cannot open file \"/dev/zero\". It is a device, not a regular file"},
        TListCase{"random_device", "", "/dev/urandom",
                  "Cannot open file \"/dev/urandom\". It is a device, not a regular file"},
        TListCase{"null_device", "", "/dev/null", "Cannot open file \"/dev/null\". It is a device, not a regular file"},
        // A FIFO whose writer never ends its line: the reading stops at the bound.
        TListCase{"pipe_with_an_endless_line",
                  "mkfifo list.fifo && (tr '\\0' a < /dev/zero > list.fifo 2>/dev/null &) &&", "list.fifo",
                  LineTooLong(1, "$/list.fifo")},
        TListCase{"line_one_character_too_long",
                  "{ echo a.txt; " + LineOf(BOUND + 1, "b") + "; echo; echo a.txt; } > list.txt &&", "list.txt",
                  LineTooLong(2, "$/list.txt")},
        // Characters, not bytes: 32,767 two-byte characters are within the bound.
        TListCase{"two_byte_characters_within_the_bound", LineOf(BOUND, "\xC3\xA9") + " > list.txt &&", "list.txt",
                  PathTooLong(Repeated("\xC3\xA9", BOUND))},
        TListCase{"two_byte_characters_past_the_bound", LineOf(BOUND + 1, "\xC3\xA9") + " > list.txt &&", "list.txt",
                  LineTooLong(1, "$/list.txt")},
        TListCase{"longest_line_after_a_byte_order_mark",
                  "{ printf '\\357\\273\\277'; " + LineOf(BOUND, "c") + "; } > list.txt &&", "list.txt",
                  PathTooLong(Repeated("c", BOUND))},
        TListCase{"longest_line_ended_by_cr_lf", "{ " + LineOf(BOUND, "c") + "; printf '\\r\\n'; } > list.txt &&",
                  "list.txt", PathTooLong(Repeated("c", BOUND))},
        // Bytes that are not UTF-8 each count as a character.
        TListCase{"continuation_bytes_only", "tr '\\0' '\\200' < /dev/zero | head -c 200000 > list.txt &&", "list.txt",
                  LineTooLong(1, "$/list.txt")}),
    [](const auto& info) { return std::string(info.param.Situation); });

} // namespace
