// The entries a list of sources packs into, in archive order. A source naming a file is
// that file, named in the archive by its file-name part. A source naming a folder (also
// through a link) is the folder's tree: a folder entry for the folder and for every
// folder below it, and an entry for every file, all named by their path from the
// folder's parent with '/' between the names. Each folder's entry comes before what it
// holds, and the names inside one folder are in the order of their UTF-8 bytes, files
// and folders together, so the same tree always packs the same way.
//
// Inside a tree, a link to a file is that file's data under the link's name, a link to a
// folder (on Windows any reparse point that is a folder) is left out, so that nothing
// outside the tree is pulled in and no loop is followed, and a link that leads nowhere
// is a file whose opening fails naming it. Anything that is not a regular file is a file
// too, refused when it is opened, as a source line naming it is.
//
// Folders are read one at a time and closed again before the walk goes on: the walk
// holds one folder open whatever the depth of the tree.
#pragma once

#include "platform/folder_listing.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace zip {

struct TPackItem {
    enum class TKind {
        File,
        Folder,
        Unreadable, // a folder of a tree that could not be read: the pack fails here
    };
    TKind Kind = TKind::File;
    // The file or folder on disk: the source as given, or a name inside a tree joined to
    // its folder's path.
    std::string Path;
    // Empty for a source naming a file (its file-name part names it); otherwise the name
    // from the tree's parent folder, with '/' between the names and without a final '/'.
    std::string EntryName;
    std::exception_ptr Failure; // why an Unreadable folder could not be read
};

// The name a folder's tree takes in the archive: the last name of the folder's absolute
// path, so that "tree/", "." or "sub/.." name the folder they lead to. Empty for a root,
// which has no name.
std::string TreeName(const std::string& folder);

// Says whether a name inside a folder's tree is left out of the archive, a folder with
// everything below it: item as the folder listing gives it, path the file or folder on
// disk, folder the folder holding it (as walked), topLevel true for the names directly
// inside the folder a source names.
using TTreeFilter = std::function<bool(const platform::TFolderItem& item, const std::string& path,
                                       const std::string& folder, bool topLevel)>;

// The entries the sources pack into; inside a tree, without the names leaveOut (when set)
// leaves out. A folder that cannot be read ends the list with an Unreadable item: nothing
// after the first failure is packed. The list also ends one item past the most entries
// an archive can hold, as adding that item fails anyway.
std::vector<TPackItem> PackItemsOf(const std::vector<std::string>& sources, const TTreeFilter& leaveOut = {});

} // namespace zip
