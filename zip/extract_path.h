// Where an extracted entry goes: the entry name combined with the destination folder,
// with the checks that keep a hostile name from writing anywhere else.
#pragma once

#include <string>
#include <vector>

namespace zip {

// The place one entry is written to.
struct TExtractTarget {
    // The destination folder made absolute, without a trailing '/'.
    std::string Base;
    // The entry's path below Base, one folder or file name per segment, with '.' and
    // '..' resolved. Empty when the entry names the destination folder itself.
    std::vector<std::string> Segments;
    // Base and Segments joined with '/': the absolute path of the file or folder.
    std::string Path;
    // The entry names a folder (its name ends with a separator): create it, write nothing.
    bool IsFolder = false;

    // The folder the target lies in (Path itself for a folder entry).
    std::string Folder() const;
};

// The entry name with both '/' and '\' taken as folder separators, written with '/'.
std::string NormalizeEntryName(const std::string& entryName);

// Resolves entryName under folder (an empty folder stands for the current folder).
// With createSubdirs the whole name is used, otherwise only its file-name part.
// Fails with "Invalid characters in path" when the folder or the name holds U+0000 to
// U+001F, '"', '<', '>' or '|'; with the outside-folder error when the name is rooted,
// holds a drive or any other ':', climbs out with '..' segments, or names a file at the
// destination folder itself; with "The specified path is too long" at PATH_MAX.
TExtractTarget ResolveExtractTarget(const std::string& folder, const std::string& entryName, bool createSubdirs);

// Refuses the entry when an existing folder on its way below the destination (or the
// target folder of a folder entry) is a symbolic link that leads outside the
// destination, or nowhere. The target file itself is not looked at here: it is replaced
// by a rename, which replaces a link rather than writing through it.
void CheckNoSymlinkEscape(const TExtractTarget& target, const std::string& entryName);

} // namespace zip
