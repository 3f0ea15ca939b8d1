#include "platform/paths.h"

#include "platform/errors.h"
#include "platform/system_error_text.h"

#include <cerrno>
#include <climits>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string CurrentFolder()
{
    std::vector<char> buffer(PATH_MAX + 1);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr)
        throw EOSError(SystemErrorText(errno));
    return buffer.data();
}

} // namespace

std::string ExpandFileName(const std::string& path)
{
    if (path.empty())
        return path;
    const std::string full = path.front() == '/' ? path : CurrentFolder() + "/" + path;
    std::vector<std::string> segments;
    for (auto& segment : SplitPathSegments(full)) {
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(std::move(segment));
        }
    }
    std::string result;
    for (const auto& segment : segments)
        result += "/" + segment;
    if (result.empty())
        return "/";
    if (full.back() == '/')
        result += '/';
    return result;
}

std::vector<std::string> SplitPathSegments(const std::string& path)
{
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(PATH_DELIMITER, start);
        if (end == std::string::npos)
            end = path.size();
        segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

std::string ExtractFileName(const std::string& path)
{
    const auto slash = path.rfind(PATH_DELIMITER);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path)
{
    const auto slash = path.rfind(PATH_DELIMITER);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string IncludeTrailingPathDelimiter(const std::string& path)
{
    if (!path.empty() && path.back() == PATH_DELIMITER)
        return path;
    return path + PATH_DELIMITER;
}

bool HasInvalidPathChars(const std::string& path)
{
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '"' || c == '<' || c == '>' || c == '|')
            return true;
    }
    return false;
}

void CheckPath(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        throw EPathError(SPathTooLong);
    if (path.find_first_not_of(' ') == std::string::npos || HasInvalidPathChars(path))
        throw EPathError(SInvalidCharsInPath);
}

} // namespace platform
