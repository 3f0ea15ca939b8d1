// A way down from a base folder, one child folder at a time, each opened from the one
// before without following a link (TDirectoryHandle::OpenFolder), for reaching a place
// below the base that no link can redirect.
//
// A way may be as deep as the host's path limit allows, far deeper than the number of
// files a process may have open: only the base and the last few folders of the way are
// held (HELD_FOLDERS). Stepping back past them opens the way again from the base, name by
// name and again without following a link, so it leads through folders alone as before;
// a name on it that has become a link meanwhile ends the walk (WayChanged).
//
// Hosts choose how much of the way they hold:
// - POSIX: a few folders. A descriptor is a scarce resource (often 1,024 a process, or
//   fewer), and each step is safe through its parent alone: the child is opened relative
//   to the parent's descriptor, so renaming an ancestor cannot redirect it.
// - Windows: every folder of the way. Children are reached by their full path, and the
//   held folders, opened without FILE_SHARE_DELETE, are what keeps each folder on that
//   path from being renamed or replaced by a link. Windows has no small handle limit,
//   and its path limits (248 characters for a folder) keep a way to about a hundred
//   folders.
#pragma once

#include "platform/directory_handle.h"

#include <cstddef>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class TDirectoryWalk {
public:
    // How many folders of the way, besides the base, stay open: POSIX a few, as each step
    // needs only its parent's descriptor and descriptors are scarce; Windows all of them,
    // as only the held folders keep the path to a child in place (see above).
#ifdef _WIN32
    static constexpr std::size_t HELD_FOLDERS = std::numeric_limits<std::size_t>::max();
#else
    static constexpr std::size_t HELD_FOLDERS = 3;
#endif

    enum class TStep {
        Entered,    // the child is the current folder now
        Link,       // the child is a link: nothing changed, ReadLink gives its text
        WayChanged, // the way to the current folder no longer leads through folders alone
    };

    explicit TDirectoryWalk(TDirectoryHandle base);

    const TDirectoryHandle& Base() const { return FBase; }
    // The folders entered below the base and not left again.
    std::size_t Depth() const { return FNames.size(); }

    // Opens the child name of the current folder, made first with create, and enters it.
    // A failure raises EDirectoryError as OpenFolder does.
    TStep Enter(const std::string& name, bool create);
    // The text of the link name in the current folder, right after Enter gave Link for it;
    // EDirectoryError as TDirectoryHandle::ReadLink.
    std::string ReadLink(const std::string& name) const;
    // Back to the folder before the current one; false at the base.
    bool Leave();
    // Back to the base.
    void LeaveAll();
    // Ends the walk with the current folder; none when its way changed. A folder that
    // cannot be opened again raises EDirectoryError.
    std::optional<TDirectoryHandle> TakeCurrent();

private:
    // The current folder, opened again from the base when it is no longer held; null
    // when a name on its way has become a link.
    const TDirectoryHandle* Current();
    const TDirectoryHandle& Held() const { return FHeld.empty() ? FBase : FHeld.back(); }
    void Hold(TDirectoryHandle folder);

    TDirectoryHandle FBase;
    // The name of each folder of the way below the base.
    std::vector<std::string> FNames;
    // The last folders of the way, the current one last; fewer than FNames after Leave.
    std::deque<TDirectoryHandle> FHeld;
};

} // namespace platform
