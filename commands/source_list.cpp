// The window's source list as lines: the text split at line breaks.
#include "commands/archive_commands.h"

#include <string_view>

namespace commands {

std::vector<std::string> SplitSourceLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lineBreak = text.find_first_of("\r\n", start);
        if (lineBreak == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, lineBreak - start));
        // CR LF is one line break; a lone CR or LF is one too.
        const bool crlf = text[lineBreak] == '\r' && lineBreak + 1 < text.size() && text[lineBreak + 1] == '\n';
        start = lineBreak + (crlf ? 2 : 1);
    }
    return lines;
}

std::vector<std::string> SplitSourceListFile(const std::string& bytes)
{
    constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    if (bytes.starts_with(UTF8_BYTE_ORDER_MARK))
        return SplitSourceLines(bytes.substr(UTF8_BYTE_ORDER_MARK.size()));
    return SplitSourceLines(bytes);
}

} // namespace commands
