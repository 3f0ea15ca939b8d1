// The text of an install's record (install_record.h): one step a line, fields separated by
// a TAB, appended as the install goes. Entry names hold no TAB or line break, so these
// separate the fields; names are paths below the destination with '/' between folders.
//   compactador-install 2 <token>   the first line; <token> names the install's files
//   folder  <k> <way>               the last k folders of way are about to be made
//   stage   <n> <target>            temporary file n of target is about to be made
//   staged  <n> <mark>              file n is complete and closed; <mark> tells it apart
//   placing                         every file is staged and on the disk; moves begin
//   moving  <n> <mark>|-            file n may now be moved in, after the old file at its
//                                   target, <mark>, is moved aside ("-": none): to its
//                                   aside name, or to the staged name by a swap
//   undoing                         the moves are being undone
//   complete                        every file is in place; the old ones are being removed
// A mark is "<device>:<node>:<size>", the first two in hexadecimal (platform::TFileMark).
#pragma once

#include "platform/file_mark.h"
#include "zip/format/zip_records.h"

#include <cstddef>
#include <optional>
#include <string>

namespace commands {

inline constexpr const char* INSTALL_RECORD_HEADER = "compactador-install\t2\t";

// The longest target a host lets an install make: PATH_MAX (4,096 bytes) on Linux; on
// Windows 260 UTF-16 units, at most 3 bytes each in UTF-8.
inline constexpr std::size_t MAX_RECORD_NAME = 4096;
inline constexpr std::size_t MAX_RECORD_NUMBER_DIGITS = 20;                     // a 64-bit number
inline constexpr std::size_t MAX_RECORD_MARK = 16 + 1 + 16 + 1 + MAX_RECORD_NUMBER_DIGITS; // hex:hex:size
// The longest line: a folder or stage line naming the longest target.
inline constexpr std::size_t MAX_RECORD_LINE = 7 + MAX_RECORD_NUMBER_DIGITS + 1 + MAX_RECORD_NAME + 1;
// The longest moving line, for the room made for the moves.
inline constexpr std::size_t MAX_MOVING_LINE = 7 + MAX_RECORD_NUMBER_DIGITS + 1 + MAX_RECORD_MARK + 1;
// The largest record an install of the largest archive writes: per entry a folder line, a
// stage and a staged line, and two moving lines (the install's, and a recovery's when the
// target changed meanwhile), and the three lines of the phases; no record is larger.
inline constexpr std::size_t MAX_RECORD_BYTES =
    64 + zip::MAX_ZIP_ENTRIES * (2 * MAX_RECORD_LINE + 3 * MAX_MOVING_LINE) + 3 * 16;

std::string MarkText(const platform::TFileMark& mark);
// The mark a text gives, when it is one MarkText makes.
std::optional<platform::TFileMark> MarkFromText(const std::string& text);
// A number as the record writes it (decimal, no sign, no leading zero), when text is one.
std::optional<std::size_t> NumberFromText(const std::string& text);
// Whether name is a path below the destination as the record writes one: '/'-separated
// names, none empty, "." or "..", without '\', ':' or control characters, at most
// MAX_RECORD_NAME bytes.
bool IsRecordName(const std::string& name);

} // namespace commands
