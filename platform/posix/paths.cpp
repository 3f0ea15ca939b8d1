#include "platform/paths.h"

#include "platform/errors.h"
#include "platform/system_error_text.h"

#include <cerrno>
#include <climits>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

void CheckLength(const std::string& path)
{
    // PATH_MAX includes the terminating null, so a path of exactly that many bytes is too long.
    if (path.size() >= PATH_MAX)
        throw EPathError(SPathTooLong);
}

} // namespace

std::string CurrentFolder()
{
    std::vector<char> buffer(PATH_MAX + 1);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr)
        throw EOSError(SystemErrorText(errno));
    return buffer.data();
}

std::string ProgramFile()
{
    // Linux names the running executable through /proc; the link's text is its path.
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink adds no terminating null, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length < 0)
        throw EOSError(SystemErrorText(errno));
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

bool IsRelativePath(const std::string& path)
{
    return path.empty() || path.front() != '/';
}

std::string ExpandFileName(const std::string& path)
{
    if (path.empty())
        return path;
    const std::string full = path.front() == '/' ? path : CurrentFolder() + "/" + path;
    std::vector<std::string> segments;
    for (auto& segment : SplitPathSegments(full)) {
        // For example, "/a/./b/../c/" leaves the segments a and c and becomes "/a/c/". At the root
        // there is nothing to remove, so "/../x" becomes "/x".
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
    // A trailing slash is lost with the empty segments and is put back here.
    if (full.back() == '/')
        result += '/';
    return result;
}

std::string FoldPathName(const std::string& name)
{
    return name;
}

std::string HostNameKey(const std::string& name)
{
    return name;
}

std::string ReservedDeviceName(const std::string&)
{
    return {};
}

void CheckPath(const std::string& path)
{
    CheckLength(path);
    // An empty path fails this test too, as does one made of spaces only; CheckFolderPath accepts
    // both.
    if (path.find_first_not_of(' ') == std::string::npos || HasInvalidPathChars(path))
        throw EPathError(SInvalidCharsInPath);
}

void CheckFolderPath(const std::string& folder)
{
    CheckLength(folder);
}

void CheckFilePathLength(const std::string& path)
{
    CheckLength(path);
}

} // namespace platform
