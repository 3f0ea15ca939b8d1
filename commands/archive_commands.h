// The two archive commands the window's buttons run, free of widgets so that the
// command-line tool and the tests use them directly. Neither catches errors.
#pragma once

#include "commands/install_steps.h"
#include "commands/update_paths.h"
#include "zip/archive/zip_file.h"
#include "zip/format/zip_records.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace commands {

// The source list as the window reads it: the text split at line breaks (CR LF, LF or CR),
// where only the empty piece after a final line break is dropped.
std::vector<std::string> SplitSourceLines(const std::string& text);

// The longest line a saved list file may hold, in characters: the longest path Windows
// takes. A longer line is no path, and stops the reading at once (a list read from a pipe
// may never end).
inline constexpr std::size_t MAX_SOURCE_LINE_CHARACTERS = 32767;
inline constexpr const char* SSourceLineTooLong = "Line %d of the list \"%s\" is longer than %d characters";

// The lines of a saved list file, read to its end (it may be a pipe): split as the
// window's list, after dropping a UTF-8 byte-order mark at its start (Windows editors save
// one). A device is refused (platform::ReadFileInBlocks), and a line longer than
// MAX_SOURCE_LINE_CHARACTERS raises platform::EError with SSourceLineTooLong (its number,
// the list's absolute path, the bound) as soon as it is read that far.
std::vector<std::string> ReadSourceListFile(const std::string& path);

// The pack command: creates the archive at destination (used exactly as given, replacing
// an existing file) and adds each source in order: a file under its file-name part, a
// folder as its tree, named from the folder's parent (zip/archive/pack_items.h). The
// archive is written to a temporary file beside the destination and moved over it once
// finished (central directory and end record written, file closed). Every failure (a
// failing source, a full disk, a failure while finishing, platform::EAbort for a cancel
// from onProgress) is raised here and leaves the destination byte for byte as it was, or
// absent, with no temporary file left. An unusable destination, or a source line that
// names the destination itself, fails before any source is read. A folder's tree leaves
// out the destination and its temporary files, so a folder packed into an archive inside
// it packs the same entries every time, and at its top an install's record and a record
// an install set aside (commands/pack_tree_filter.h). onProgress, when set, follows the
// copying of each file.
void PackFiles(const std::string& destination, const std::vector<std::string>& sources,
               zip::TZipCompression method = zip::zcDeflate, zip::TZipProgressEvent onProgress = {});

// Refuses a source that is the destination itself, reached by any path or link: packing it
// would replace the very file being read. "Cannot open file "%s". %s" names the source,
// with the file-in-use text.
void RefuseDestinationAsSource(const std::string& destination, const std::string& source);

// The unpack command: installs every entry of the archive into the folder, recreating
// sub-folders and replacing existing files, all or nothing (commands/installation.h):
// every entry is checked and written beside its target before any file in the folder
// changes, and a failure (the first failing entry's error, or platform::EAbort for a
// cancel from onProgress) leaves the folder as it was. An install into the folder that
// was interrupted is finished or undone first; one running there is waited for.
// onProgress, when set, follows the decompression of each file; onPlacing, when set, is
// called once every entry is staged, just before the files are moved into place: from
// then on the install cannot be cancelled. onPlaced, when set, follows the moves into
// place and the removal of the old files (TPlacingEvent; it must not throw).
void UnpackArchive(const std::string& archive = commands::UPDATE_ARCHIVE_PATH,
                   const std::string& folder = commands::UPDATE_EXTRACTION_FOLDER,
                   zip::TZipProgressEvent onProgress = {}, std::function<void()> onPlacing = {},
                   TPlacingEvent onPlaced = {});

// The work a command will do, for showing its progress: the sizes of the sources that can
// be read (the files inside source folders included, but for what a pack into
// destination, when given, leaves out of a tree), and the uncompressed sizes of the
// archive's entries with the number of its files (none when it cannot be read).
struct TUnpackSize {
    std::int64_t Bytes = 0;
    std::int64_t Files = 0;
};
std::int64_t BytesToPack(const std::vector<std::string>& sources, const std::string& destination = "");
TUnpackSize SizeToUnpack(const std::string& archive);

} // namespace commands
