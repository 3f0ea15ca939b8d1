#include "zip/archive/extract_path.h"

#include "platform/directory_walk.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "zip/format/zip_exception.h"

#include <algorithm>
#include <deque>
#include <optional>

namespace zip {

namespace {

[[noreturn]] void RefuseOutside(const std::string& entryName)
{
    throw EZipException(TZipMessage::SZipEntryOutsideFolder, entryName);
}

// A rooted name, or one that starts at a drive's root ("C:\x", "C:"), would leave the
// destination on Windows; archives must stay portable, so these are refused everywhere.
bool IsRootedOrOnADrive(const std::string& normalized)
{
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // A drive is a letter and ':' with a separator or nothing after. "a:b.txt" reaches no
    // drive's root: under the destination it is a name with a ':' like any other.
    return normalized.starts_with('/') || (normalized.size() >= 2 && isLetter(normalized[0]) && normalized[1] == ':' &&
                                           (normalized.size() == 2 || normalized[2] == '/'));
}

// Any other ':' would make a stream on Windows (or fail there): a name no Windows file
// can have, refused everywhere for the same reason.
void RefuseColon(const std::string& normalized, const std::string& entryName)
{
    if (normalized.find(':') != std::string::npos)
        throw EZipException(TZipMessage::SZipEntryNameHasColon, entryName);
}

// A name the host keeps for a device (on Windows "CON", "nul.txt", ...) would open the
// device instead of a file or folder; checked on the names left once '.' and '..' are
// resolved, which are the ones created.
void RefuseDeviceNames(const std::vector<std::string>& segments, const std::string& entryName)
{
    for (const std::string& segment : segments) {
        const std::string device = platform::ReservedDeviceName(segment);
        if (!device.empty())
            throw EZipException(TZipMessage::SZipEntryDeviceName, entryName, device);
    }
}

// A name the host folds into nothing (on Windows "..." or ". ."): where it would land
// cannot be told, so it is refused.
bool IsFoldedAway(const std::string& name, const std::string& folded)
{
    return folded.empty() && !name.empty();
}

// Folds '.' and '..' within the name alone; a '..' with nothing left to fold climbs out.
// Each name is first folded as the host's file system stores it, so that ".. " cannot
// pass as a name and then act as "..".
std::vector<std::string> ResolveSegments(const std::string& normalized, const std::string& entryName)
{
    std::vector<std::string> resolved;
    for (const auto& name : platform::SplitPathSegments(normalized)) {
        std::string segment = platform::FoldPathName(name);
        if (IsFoldedAway(name, segment))
            RefuseOutside(entryName);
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

} // namespace

std::string JoinBelow(const std::string& base, const std::vector<std::string>& segments, std::size_t count)
{
    std::string path = base;
    for (std::size_t i = 0; i < count; ++i)
        path = platform::IncludeTrailingPathDelimiter(path) + segments[i];
    return path;
}

namespace {


// More links than this on one entry's way are taken for a loop.
constexpr int MAX_LINKS_FOLLOWED = 40;

[[noreturn]] void RaiseFolderError(const platform::EDirectoryError& error, const std::string& entryName)
{
    throw EZipException::FromFailure(TZipMessage::SZipFolderNotCreated, error.Failure(), entryName);
}

// The names an absolute link text leads to below the destination (whose real path is
// realBase), or none when it leads elsewhere. Names are compared as they are, so a text
// that reaches the destination by another way (another link, '..') is taken as outside.
std::optional<std::vector<std::string>> NamesBelow(const std::string& realBase, const std::string& linkText)
{
    const auto nonEmpty = [](const std::string& path) {
        std::vector<std::string> names;
        for (auto& name : platform::SplitPathSegments(path))
            if (!name.empty())
                names.push_back(std::move(name));
        return names;
    };
    const std::vector<std::string> base = nonEmpty(realBase);
    std::vector<std::string> names = nonEmpty(linkText);
    if (realBase.empty() || names.size() < base.size() || !std::equal(base.begin(), base.end(), names.begin()))
        return std::nullopt;
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(base.size()));
    return names;
}

// The names the link name in the walk's current folder leads through, from there or,
// for an absolute text, from the destination (the walk then steps back to it).
std::vector<std::string> LinkSteps(platform::TDirectoryWalk& walk, const std::string& name, std::string& realBase,
                                   const std::string& entryName)
{
    std::string text;
    try {
        text = walk.ReadLink(name);
    } catch (const platform::EDirectoryError&) {
        RefuseOutside(entryName);
    }
    if (!text.starts_with('/'))
        return platform::SplitPathSegments(text);
    if (realBase.empty())
        realBase = walk.Base().CanonicalPath();
    const auto below = NamesBelow(realBase, text);
    if (!below)
        RefuseOutside(entryName);
    walk.LeaveAll();
    return *below;
}

platform::TDirectoryHandle OpenDestination(const TExtractTarget& target, const std::string& entryName, bool create)
{
    try {
        return platform::TDirectoryHandle::Open(target.Base, create);
    } catch (const platform::EDirectoryError& error) {
        if (create)
            RaiseFolderError(error, entryName);
        // Nothing was to be created: the file cannot be, and is named.
        throw platform::EFCreateError(platform::FailureFor(target.Path, error.Failure()));
    }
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
    if (IsRootedOrOnADrive(normalized))
        RefuseOutside(entryName);
    RefuseColon(normalized, entryName);

    TExtractTarget target;
    target.IsFolder = normalized.ends_with('/');
    const std::string used = createSubdirs ? normalized : platform::ExtractFileName(normalized);
    target.Segments = ResolveSegments(used, entryName);
    // A file must lie below the destination; only a folder entry may name the folder itself.
    if (target.Segments.empty() && !target.IsFolder)
        RefuseOutside(entryName);
    RefuseDeviceNames(target.Segments, entryName);
    target.Base = platform::AbsoluteFolder(folder);
    target.Path = JoinBelow(target.Base, target.Segments, target.Segments.size());
    platform::CheckFolderPath(target.Folder());
    if (!target.IsFolder)
        platform::CheckFilePathLength(target.Path);
    return target;
}

platform::TDirectoryHandle OpenTargetFolder(const TExtractTarget& target, const std::string& entryName, bool create)
{
    // From the destination down; '..' steps back to the folder before.
    platform::TDirectoryWalk walk(OpenDestination(target, entryName, create));
    const std::size_t folderCount = target.IsFolder ? target.Segments.size()
                                                    : (target.Segments.empty() ? 0 : target.Segments.size() - 1);
    std::deque<std::string> pending(target.Segments.begin(),
                                    target.Segments.begin() + static_cast<std::ptrdiff_t>(folderCount));
    int linksFollowed = 0;
    std::string realBase;
    try {
        while (!pending.empty()) {
            const std::string name = std::move(pending.front());
            pending.pop_front();
            if (name.empty() || name == ".")
                continue;
            if (name == "..") {
                if (!walk.Leave())
                    RefuseOutside(entryName);
                continue;
            }
            const platform::TDirectoryWalk::TStep step = walk.Enter(name, create);
            if (step == platform::TDirectoryWalk::TStep::Entered)
                continue;
            // The way to the current folder met a link where a folder was: taken as one
            // that leads outside.
            if (step == platform::TDirectoryWalk::TStep::WayChanged || ++linksFollowed > MAX_LINKS_FOLLOWED)
                RefuseOutside(entryName);
            // A link: its text is walked instead, from the folder holding it, or from the
            // destination when it is absolute and names a place below it.
            std::vector<std::string> names = LinkSteps(walk, name, realBase, entryName);
            pending.insert(pending.begin(), names.begin(), names.end());
        }
        std::optional<platform::TDirectoryHandle> folder = walk.TakeCurrent();
        if (!folder)
            RefuseOutside(entryName);
        return std::move(*folder);
    } catch (const platform::EDirectoryError& error) {
        RaiseFolderError(error, entryName);
    }
}

} // namespace zip
