// Names from an archive as compactador-cli prints them: an archive may hold any bytes in a
// name, so nothing it holds can forge a line or drive the terminal.
#pragma once

#include "zip/archive/zip_file.h"

#include <optional>
#include <string>

namespace cli {

// The text with control characters escaped as bsdtar shows them: \a \b \t \n \v \f \r and
// the backslash itself by letter, other C0 controls, DEL and the C1 controls (U+0080 to
// U+009F) as three-digit octal bytes ("\033"); bytes that are not well-formed UTF-8 as
// octal bytes too. Everything else is kept as it is.
// Messages keep their backslashes (TBackslash::Kept): a Windows path must read as one, and a
// message is not parsed back.
enum class TBackslash { Escaped, Kept };
std::string EscapeForOutput(const std::string& text, TBackslash backslash = TBackslash::Escaped);

// The name unpack writes entry index under (zip::TZipFile::ExtractionName), so that a
// listing never shows one name while unpack writes another. When that name cannot be told
// (a local header that cannot be read, a name that does not decode), the directory's name
// stands in, decoded or else by its raw bytes, and the first such failure is kept in
// firstFailure, to be reported after the listing.
std::string ShownEntryName(zip::TZipFile& archive, int index, std::optional<std::string>& firstFailure);

} // namespace cli
