// Path helpers for native paths. On Windows both '\' and '/' separate folders and a
// drive ends at ':'; elsewhere '/' is the only separator.
#pragma once

#include <string>
#include <vector>

namespace platform {

#ifdef _WIN32
inline constexpr char PATH_DELIMITER = '\\';
inline constexpr bool IsPathDelimiter(char c) { return c == '\\' || c == '/'; }
// Where the file-name part of a path starts after: a separator or a drive's ':'.
inline constexpr bool IsFileNameBoundary(char c) { return IsPathDelimiter(c) || c == ':'; }
#else
inline constexpr char PATH_DELIMITER = '/';
inline constexpr bool IsPathDelimiter(char c) { return c == '/'; }
inline constexpr bool IsFileNameBoundary(char c) { return c == '/'; }
#endif

// The process's current folder, without a trailing separator (except at a root).
std::string CurrentFolder();

// The full path of this program's own executable.
std::string ProgramFile();

// True when the path is taken from the current folder: it starts with no separator (and
// on Windows names no drive).
bool IsRelativePath(const std::string& path);

// The path made absolute against the process's current folder; "." and ".."
// segments and repeated separators are folded. An empty path stays empty.
std::string ExpandFileName(const std::string& path);
// folder made absolute, without a trailing separator (unless a root); an empty folder
// stands for the current folder.
std::string AbsoluteFolder(const std::string& folder);

// The parts of a path between its separators, empty parts included.
std::vector<std::string> SplitPathSegments(const std::string& path);

// The part after the last separator (on Windows also after a drive's ':').
std::string ExtractFileName(const std::string& path);
// Everything up to and including the last separator (empty when there is none).
std::string ExtractFilePath(const std::string& path);
std::string IncludeTrailingPathDelimiter(const std::string& path);
// The path without trailing separators, except where they make the root ("/", "C:\").
std::string ExcludeTrailingPathDelimiter(const std::string& path);

// One name of a path as the host's file system stores it. Windows drops trailing dots
// and spaces ("a. " is "a", ".. " is ".."), so names are folded the same way before
// anything checks them; elsewhere names stay as they are.
std::string FoldPathName(const std::string& name);

// The form by which the host's file system tells names (or '/'-separated ways of names)
// apart: Windows takes names that differ only in letter case for one, so there they are
// in lower case; elsewhere names stay as they are.
std::string HostNameKey(const std::string& name);

// The part of one name that makes it a device where the host reserves device names, as
// written, or empty. Windows opens a device for CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to
// LPT9 (COM and LPT also with a superscript 1, 2 or 3) in any letter case, with any
// extension, and with spaces before the extension or dots and spaces after the name:
// "nul.txt", "Com1 .log" and "aux." give "nul", "Com1" and "aux". Elsewhere these are
// ordinary names and nothing is reserved.
std::string ReservedDeviceName(const std::string& name);

// True for U+0000 to U+001F, the double quote, '<', '>' and '|': characters a portable
// (Windows-safe) path may not hold.
bool HasInvalidPathChars(const std::string& path);

// The host's checks of a path before it is used through the file system, in this order:
// too long (Windows: 260 UTF-16 characters without the "\\?\" prefix; elsewhere
// PATH_MAX): "The specified path is too long"; on Windows a ':' anywhere but after the
// drive letter: "The path format is not supported"; blank or holding invalid characters:
// "Invalid characters in path". Raises EPathError.
void CheckPath(const std::string& path);

// The checks of a folder that files are about to be created in, once made absolute: too
// long (Windows: 248 UTF-16 characters; elsewhere PATH_MAX): "The specified path is too
// long"; on Windows a ':' after the drive part: "The path format is not supported", and
// a drive that does not exist: "The drive cannot be found". Raises EPathError.
void CheckFolderPath(const std::string& folder);
// The length limit of a file's path: "The specified path is too long" at 260 UTF-16
// characters on Windows, at PATH_MAX elsewhere. Raises EPathError.
void CheckFilePathLength(const std::string& path);

} // namespace platform
