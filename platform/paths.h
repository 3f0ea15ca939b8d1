// Path helpers for native (POSIX) paths: '/' separates folders.
#pragma once

#include <string>
#include <vector>

namespace platform {

inline constexpr char PATH_DELIMITER = '/';

// The path made absolute against the process's current folder; "." and ".."
// segments and repeated separators are folded. An empty path stays empty.
std::string ExpandFileName(const std::string& path);

// The parts of a path between its '/' separators, empty parts included.
std::vector<std::string> SplitPathSegments(const std::string& path);

// The part after the last '/'.
std::string ExtractFileName(const std::string& path);
// Everything up to and including the last '/' (empty when there is none).
std::string ExtractFilePath(const std::string& path);
std::string IncludeTrailingPathDelimiter(const std::string& path);

// True for U+0000 to U+001F, the double quote, '<', '>' and '|': characters a portable
// (Windows-safe) path may not hold.
bool HasInvalidPathChars(const std::string& path);

// The host's checks of a path before it is used through the file system, in this order:
// PATH_MAX or longer: "The specified path is too long"; blank or holding invalid
// characters: "Invalid characters in path". Raises EPathError.
void CheckPath(const std::string& path);

} // namespace platform
