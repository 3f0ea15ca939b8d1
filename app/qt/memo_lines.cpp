#include "app/qt/memo_lines.h"

#include <QTextBlock>
#include <QTextDocument>

namespace app {

std::vector<std::string> MemoLines(const QTextDocument& document)
{
    // QTextDocument::toPlainText() would turn a no-break space into a space and a line or
    // paragraph separator into a line break, so a listed name would name another file.
    std::vector<std::string> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines.push_back(block.text().toStdString());
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

bool EndsWithLineBreak(const QTextDocument& document)
{
    return document.lastBlock().text().isEmpty();
}

} // namespace app
