// The source list's lines as the document holds them.
#pragma once

#include <string>
#include <vector>

class QTextDocument;

namespace app {

// One line per block of the document, its text exactly as stored (a no-break space stays
// one, a line separator inside a name stays in it); only the empty block after a final
// line break is dropped.
std::vector<std::string> MemoLines(const QTextDocument& document);

// Whether the document ends with a line break (or is empty), so that a new line can be
// added without one.
bool EndsWithLineBreak(const QTextDocument& document);

} // namespace app
