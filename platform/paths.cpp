// The path helpers that are the same on every host, given the host's separators.
#include "platform/paths.h"

namespace platform {

namespace {

// Index of the last character satisfying the predicate, or npos.
template <typename Predicate>
std::size_t FindLast(const std::string& path, Predicate isBoundary)
{
    // i stays one ahead of the index tested, so the unsigned counter stops at 0 without wrapping,
    // and an empty path gives npos.
    for (std::size_t i = path.size(); i > 0; --i)
        if (isBoundary(path[i - 1]))
            return i - 1;
    return std::string::npos;
}

} // namespace

std::vector<std::string> SplitPathSegments(const std::string& path)
{
    std::vector<std::string> segments;
    std::string segment;
    for (const char c : path) {
        if (IsPathDelimiter(c)) {
            segments.push_back(std::move(segment));
            segment.clear();
        } else {
            segment += c;
        }
    }
    // The last part has no separator after it, so it is added here: "/a/" gives "", "a" and "",
    // and an empty path gives one empty part.
    segments.push_back(std::move(segment));
    return segments;
}

std::string ExtractFileName(const std::string& path)
{
    const std::size_t boundary = FindLast(path, IsFileNameBoundary);
    return boundary == std::string::npos ? path : path.substr(boundary + 1);
}

std::string ExtractFilePath(const std::string& path)
{
    const std::size_t boundary = FindLast(path, IsFileNameBoundary);
    return boundary == std::string::npos ? std::string() : path.substr(0, boundary + 1);
}

std::string IncludeTrailingPathDelimiter(const std::string& path)
{
    if (!path.empty() && IsPathDelimiter(path.back()))
        return path;
    return path + PATH_DELIMITER;
}

std::string AbsoluteFolder(const std::string& folder)
{
    // ExpandFileName leaves an empty path empty, so "." has to stand in for it first.
    return ExcludeTrailingPathDelimiter(ExpandFileName(folder.empty() ? std::string(".") : folder));
}

std::string ExcludeTrailingPathDelimiter(const std::string& path)
{
    std::string result = path;
    // Stopping at one character keeps the root: "///" shrinks to "/" and no further.
    while (result.size() > 1 && IsPathDelimiter(result.back())) {
        // The ':' test is true only on Windows, so "C:\" keeps its separator there, while "a:/"
        // elsewhere becomes "a:".
        const bool driveRoot = result.size() == 3 && result[1] == ':' && IsFileNameBoundary(':');
        if (driveRoot)
            break;
        result.pop_back();
    }
    return result;
}

bool HasInvalidPathChars(const std::string& path)
{
    for (const char c : path) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20
        // without the cast, refusing UTF-8 names.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '"' || c == '<' || c == '>' || c == '|')
            return true;
    }
    return false;
}

} // namespace platform
