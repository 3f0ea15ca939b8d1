// The names this program writes into an archive must come back out of it on every host.
#pragma once

#include <functional>
#include <functional>
#include <string>

namespace zip {

enum class TEntryNameScope {
    FileNamePart, // the file-name part of a path: no folder separator of any kind
    WithFolders,  // a name given by the caller: '/' and '\' separate its folders
    FolderTree,   // a name made from a folder tree: '/' separates its folders, no '\'
};

// Refuses a name that extraction could not give back: bytes that are not well-formed
// UTF-8 (EEncodingError, "No mapping for the Unicode character exists in the target
// multi-byte code page"); a ':' ("The path format is not supported"); U+0000 to U+001F,
// '"', '<', '>', '|', or the '*' and '?' that Windows file names cannot hold ("Invalid
// characters in path", EPathError); and, in a file-name part or a name made from a
// folder tree, a '\', which extraction would take for a folder separator. The message
// ends with shownName, quoted.
void CheckEntryNameComesBackOut(const std::string& name, TEntryNameScope scope, const std::string& shownName);
// The same, with the name shown worked out only for a refusal (a source's absolute path
// costs a look at the current folder).
void CheckEntryNameComesBackOut(const std::string& name, TEntryNameScope scope,
                                const std::function<std::string()>& shownName);
// The same, with the name shown worked out only for a refusal (a source's absolute path
// costs a look at the current folder).
void CheckEntryNameComesBackOut(const std::string& name, TEntryNameScope scope,
                                const std::function<std::string()>& shownName);

} // namespace zip
