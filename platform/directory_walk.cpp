/*
 * Steps down and back through folders, keeping every name of the way but only the last few
 * handles. Enter, and TakeCurrent below the base, get their folder from Current, which reopens the
 * way by name once Leave has used up the held handles. ReadLink skips that and relies on the Enter
 * just before it.
 */
#include "platform/directory_walk.h"

namespace platform {

TDirectoryWalk::TDirectoryWalk(TDirectoryHandle base) : FBase(std::move(base)) {}

TDirectoryWalk::TStep TDirectoryWalk::Enter(const std::string& name, bool create)
{
    const TDirectoryHandle* folder = Current();
    if (folder == nullptr)
        return TStep::WayChanged;
    std::optional<TDirectoryHandle> child = folder->OpenFolder(name, create);
    if (!child)
        return TStep::Link;
    FNames.push_back(name);
    Hold(std::move(*child));
    return TStep::Entered;
}

std::string TDirectoryWalk::ReadLink(const std::string& name) const
{
    return Held().ReadLink(name);
}

bool TDirectoryWalk::Leave()
{
    if (FNames.empty())
        return false;
    FNames.pop_back();
    if (!FHeld.empty())
        FHeld.pop_back();
    return true;
}

void TDirectoryWalk::LeaveAll()
{
    FNames.clear();
    FHeld.clear();
}

std::optional<TDirectoryHandle> TDirectoryWalk::TakeCurrent()
{
    if (FNames.empty())
        return std::move(FBase);
    if (Current() == nullptr)
        return std::nullopt;
    return std::move(FHeld.back());
}

const TDirectoryHandle* TDirectoryWalk::Current()
{
    // With HELD_FOLDERS 3, entering a, b, c, d holds b, c, d; three Leave calls keep the name a
    // but no handle, so a is reopened from the base.
    if (FNames.empty() || !FHeld.empty())
        return &Held();
    // Stepped back past the held folders: the way is walked again from the base. Held
    // folders always end the way; one that breaks off leaves none held.
    try {
        for (const std::string& name : FNames) {
            std::optional<TDirectoryHandle> child = Held().OpenFolder(name, false);
            if (!child) {
                // A partly reopened way left held would pass for the current folder on the next
                // call.
                FHeld.clear();
                return nullptr;
            }
            Hold(std::move(*child));
        }
    } catch (...) {
        FHeld.clear();
        throw;
    }
    return &Held();
}

void TDirectoryWalk::Hold(TDirectoryHandle folder)
{
    FHeld.push_back(std::move(folder));
    if (FHeld.size() > HELD_FOLDERS)
        FHeld.pop_front();
}

} // namespace platform
