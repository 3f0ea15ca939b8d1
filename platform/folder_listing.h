// What a folder holds: the names directly inside it, each with what it is, for packing a
// folder's tree. A folder is read whole and closed again before anything is done with
// its names, so a walk down a tree of any depth holds one folder open at a time.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace platform {

enum class TFolderItemKind {
    Folder,       // a folder (not a link)
    LinkToFolder, // a link to a folder (on Windows any reparse point that is a folder)
    Other,        // a file, a link to a file, a link that leads nowhere, or a special file
};

struct TFolderItem {
    std::string Name;
    TFolderItemKind Kind = TFolderItemKind::Other;
};

// The names inside the folder at path (a link at path itself is followed), without "."
// and "..", in the order the host gives them; at most `most` of them, the first ones the
// host gives (enough to tell whether a folder holds anything else). A folder that cannot
// be read raises EFOpenError naming it: "Cannot open file "%s". %s".
std::vector<TFolderItem> ListFolder(const std::string& path,
                                    std::size_t most = std::numeric_limits<std::size_t>::max());

} // namespace platform
