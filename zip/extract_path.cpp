#include "zip/extract_path.h"

#include "platform/errors.h"
#include "platform/paths.h"
#include "zip/zip_exception.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace zip {

namespace {

[[noreturn]] void RefuseOutside(const std::string& entryName)
{
    throw EZipException(TZipMessage::SZipEntryOutsideFolder, entryName);
}

// A rooted name, or one with a drive or a stream after ':', would leave the destination
// on some host; archives must stay portable, so these are refused everywhere.
bool IsRootedOrHasColon(const std::string& normalized)
{
    return normalized.starts_with('/') || normalized.find(':') != std::string::npos;
}

// Folds '.' and '..' within the name alone; a '..' with nothing left to fold climbs out.
std::vector<std::string> ResolveSegments(const std::string& normalized, const std::string& entryName)
{
    std::vector<std::string> resolved;
    for (auto& segment : platform::SplitPathSegments(normalized)) {
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (resolved.empty())
                RefuseOutside(entryName);
            resolved.pop_back();
            continue;
        }
        resolved.push_back(std::move(segment));
    }
    return resolved;
}

std::string AbsoluteFolder(const std::string& folder)
{
    std::string base = platform::ExpandFileName(folder.empty() ? std::string(".") : folder);
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

std::string JoinBelow(const std::string& base, const std::vector<std::string>& segments, std::size_t count)
{
    std::string path = base;
    for (std::size_t i = 0; i < count; ++i) {
        if (path.empty() || path.back() != '/')
            path += '/';
        path += segments[i];
    }
    return path;
}

// The canonical path of an existing path (links resolved), or empty when it cannot be
// resolved (a dangling link, a loop).
std::string CanonicalPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool IsSameOrBelow(const std::string& path, const std::string& folder)
{
    if (path == folder)
        return true;
    const std::string prefix = folder == "/" ? folder : folder + "/";
    return path.starts_with(prefix);
}

} // namespace

std::string TExtractTarget::Folder() const
{
    if (IsFolder || Segments.empty())
        return Path;
    return JoinBelow(Base, Segments, Segments.size() - 1);
}

std::string NormalizeEntryName(const std::string& entryName)
{
    std::string normalized = entryName;
    std::replace(normalized.begin(), normalized.end(), '\\', '/');
    return normalized;
}

TExtractTarget ResolveExtractTarget(const std::string& folder, const std::string& entryName, bool createSubdirs)
{
    const std::string normalized = NormalizeEntryName(entryName);
    if (platform::HasInvalidPathChars(folder) || platform::HasInvalidPathChars(normalized))
        throw platform::EPathError(platform::SInvalidCharsInPath);
    if (IsRootedOrHasColon(normalized))
        RefuseOutside(entryName);

    TExtractTarget target;
    target.IsFolder = normalized.ends_with('/');
    const std::string used = createSubdirs ? normalized : platform::ExtractFileName(normalized);
    target.Segments = ResolveSegments(used, entryName);
    // A file must lie below the destination; only a folder entry may name the folder itself.
    if (target.Segments.empty() && !target.IsFolder)
        RefuseOutside(entryName);
    target.Base = AbsoluteFolder(folder);
    target.Path = JoinBelow(target.Base, target.Segments, target.Segments.size());
    if (target.Path.size() >= PATH_MAX)
        throw platform::EPathError(platform::SPathTooLong);
    return target;
}

void CheckNoSymlinkEscape(const TExtractTarget& target, const std::string& entryName)
{
    // The folders between the destination and the target: for a file its parents, for a
    // folder entry the folder too. Missing ones are created later as real folders.
    const std::size_t folderCount = target.IsFolder ? target.Segments.size()
                                                    : (target.Segments.empty() ? 0 : target.Segments.size() - 1);
    std::string realBase;
    for (std::size_t count = 1; count <= folderCount; ++count) {
        const std::string path = JoinBelow(target.Base, target.Segments, count);
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return;
        if (!S_ISLNK(info.st_mode))
            continue;
        if (realBase.empty())
            realBase = CanonicalPath(target.Base);
        const std::string linked = CanonicalPath(path);
        if (realBase.empty() || linked.empty() || !IsSameOrBelow(linked, realBase))
            RefuseOutside(entryName);
    }
}

} // namespace zip
