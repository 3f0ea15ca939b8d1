// Where an extracted entry goes: the entry name combined with the destination folder,
// with the checks that keep a hostile name from writing anywhere else.
#pragma once

#include "platform/directory_handle.h"

#include <string>
#include <vector>

namespace zip {

// The place one entry is written to.
struct TExtractTarget {
    // The destination folder made absolute, without a trailing separator (unless a root).
    std::string Base;
    // The entry's path below Base, one folder or file name per segment, with '.' and
    // '..' resolved. Empty when the entry names the destination folder itself.
    std::vector<std::string> Segments;
    // Base and Segments joined with the host's separator: the absolute path of the file
    // or folder.
    std::string Path;
    // The entry names a folder (its name ends with a separator): create it, write nothing.
    bool IsFolder = false;

    // The folder the target lies in (Path itself for a folder entry).
    std::string Folder() const;
};

// The entry name with both '/' and '\' taken as folder separators, written with '/'.
std::string NormalizeEntryName(const std::string& entryName);

// base joined with the first count segments, with the host's separator.
std::string JoinBelow(const std::string& base, const std::vector<std::string>& segments, std::size_t count);

// Resolves entryName under folder (an empty folder stands for the current folder).
// With createSubdirs the whole name is used, otherwise only its file-name part.
// Fails with "Invalid characters in path" when the folder or the name holds U+0000 to
// U+001F, '"', '<', '>' or '|'; with the outside-folder error when the name is rooted,
// starts with a drive, climbs out with '..' segments, or names a file at the destination
// folder itself; with the name-with-colon error for any other ':' (a Windows stream), on
// every host; with the device-name error, naming the device, for a folder or file name
// the host reserves for a device (platform::ReservedDeviceName: on Windows only); and
// with the host's folder checks (length, drive) and file path length limit
// (platform::CheckFolderPath, platform::CheckFilePathLength).
TExtractTarget ResolveExtractTarget(const std::string& folder, const std::string& entryName, bool createSubdirs);

// Opens the folder that receives the entry (for a file its parent, for a folder entry
// the folder itself), walking down from the destination one name at a time through open
// folder handles, never by path, so that a folder replaced by a link meanwhile cannot
// lead anywhere else; only the last few folders of the way stay open, so any depth the
// path limit allows is reached (platform/directory_walk.h). With create, the destination
// and every missing folder on the way are made; a folder that cannot be made fails with the folder error naming the entry and
// its own cause ("Cannot create the folder "%s" for the entry "%s". %s"), as does a file
// standing where a folder belongs. A link on the way is followed only while it stays
// within the destination; one that leads outside, nowhere, or round in circles refuses
// the entry with the outside-folder error.
platform::TDirectoryHandle OpenTargetFolder(const TExtractTarget& target, const std::string& entryName, bool create);

} // namespace zip
