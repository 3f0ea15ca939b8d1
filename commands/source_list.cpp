// The window's source list as lines: the text split at line breaks; and a saved list file
// read the same way, block by block, with a bound on the length of a line.
#include "commands/archive_commands.h"

#include "platform/errors.h"
#include "platform/file_contents.h"
#include "platform/text_format.h"

#include <optional>
#include <string_view>

namespace commands {

namespace {

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// A UTF-8 character takes at most this many bytes.
constexpr std::size_t MAX_CHARACTER_BYTES = 4;

// Splits text handed over in pieces of any size into lines, as the window splits its
// list: CR LF, LF or CR each end a line, and only the empty piece after a final line
// break is dropped. With a bound, a line longer than it raises ELineTooLong as soon as
// the piece that carries it past the bound comes in.
class TLineSplitter {
public:
    struct ELineTooLong {
        std::size_t Line; // counted from 1
    };

    explicit TLineSplitter(std::optional<std::size_t> maxCharacters = std::nullopt) : FMaxCharacters(maxCharacters) {}

    void Add(std::string_view piece)
    {
        for (const char c : piece) {
            if (c == '\n' && FAfterCR) {
                // The LF of a CR LF: the line ended at the CR.
                FAfterCR = false;
                continue;
            }
            FAfterCR = c == '\r';
            if (c == '\r' || c == '\n') {
                EndLine();
                continue;
            }
            FLine += c;
            CountCharacter(static_cast<unsigned char>(c));
        }
    }

    // The lines; a last line without a line break counts when it is not empty.
    std::vector<std::string> Finish()
    {
        if (!FLine.empty())
            EndLine();
        return std::move(FLines);
    }

    // Drops a UTF-8 byte-order mark at the start of the first line, once it is whole.
    void DropByteOrderMark() { FDropByteOrderMark = true; }

private:
    // Every byte that cannot continue a UTF-8 sequence starts a character (a byte that is
    // not UTF-8 counts as one); a line of more bytes than its bound of characters can take
    // is longer than the bound, whatever its bytes.
    void CountCharacter(unsigned char byte)
    {
        if (!FMaxCharacters)
            return;
        if ((byte & 0xC0) != 0x80)
            ++FCharacters;
        if (FDropByteOrderMark && FLines.empty() && FLine == UTF8_BYTE_ORDER_MARK) {
            FCharacters = 0;
            return;
        }
        const std::size_t bytes = FLine.size() - (FirstLineHasByteOrderMark() ? UTF8_BYTE_ORDER_MARK.size() : 0);
        if (FCharacters > *FMaxCharacters || bytes > *FMaxCharacters * MAX_CHARACTER_BYTES)
            throw ELineTooLong{FLines.size() + 1};
    }

    bool FirstLineHasByteOrderMark() const
    {
        return FDropByteOrderMark && FLines.empty() && FLine.starts_with(UTF8_BYTE_ORDER_MARK);
    }

    void EndLine()
    {
        if (FirstLineHasByteOrderMark())
            FLine.erase(0, UTF8_BYTE_ORDER_MARK.size());
        FLines.push_back(std::move(FLine));
        FLine.clear();
        FCharacters = 0;
    }

    std::optional<std::size_t> FMaxCharacters;
    bool FDropByteOrderMark = false;
    std::vector<std::string> FLines;
    std::string FLine;
    std::size_t FCharacters = 0;
    bool FAfterCR = false;
};

} // namespace

std::vector<std::string> SplitSourceLines(const std::string& text)
{
    TLineSplitter splitter;
    splitter.Add(text);
    return splitter.Finish();
}

std::vector<std::string> ReadSourceListFile(const std::string& path)
{
    TLineSplitter splitter(MAX_SOURCE_LINE_CHARACTERS);
    splitter.DropByteOrderMark();
    try {
        platform::ReadFileInBlocks(path, [&](const char* bytes, std::size_t count) {
            splitter.Add(std::string_view(bytes, count));
        });
    } catch (const TLineSplitter::ELineTooLong& tooLong) {
        throw platform::EError(platform::FormatText(SSourceLineTooLong, tooLong.Line,
                                                    platform::FailurePathText(platform::TSystemFailure{path}),
                                                    MAX_SOURCE_LINE_CHARACTERS));
    }
    return splitter.Finish();
}

} // namespace commands
