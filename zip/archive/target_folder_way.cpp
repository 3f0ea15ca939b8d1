#include "zip/archive/target_folder_way.h"

#include "platform/errors.h"

namespace zip {

namespace {

// The folders of the way to a target: for a file those above it, for a folder entry all.
std::size_t FolderNamesOf(const TExtractTarget& target)
{
    return target.IsFolder || target.Segments.empty() ? target.Segments.size() : target.Segments.size() - 1;
}

} // namespace

std::shared_ptr<const platform::TDirectoryHandle> TTargetFolderWay::Open(const TExtractTarget& target,
                                                                         const std::string& entryName, bool create)
{
    const std::size_t count = FolderNamesOf(target);
    if (count <= MAX_HELD_NAMES && Follow(target, count, create))
        return count == 0 ? FBase : FWay[count - 1].Folder;
    Release();
    return std::make_shared<const platform::TDirectoryHandle>(OpenTargetFolder(target, entryName, create));
}

std::size_t TTargetFolderWay::HeldNames(const TExtractTarget& target) const
{
    if (!FBase || FBasePath != target.Base)
        return 0;
    const std::size_t count = FolderNamesOf(target);
    std::size_t held = 0;
    while (held < FWay.size() && held < count && FWay[held].Name == target.Segments[held])
        ++held;
    return held;
}

void TTargetFolderWay::Release() noexcept
{
    FWay.clear();
    FBase.reset();
    FBasePath.clear();
}

bool TTargetFolderWay::Follow(const TExtractTarget& target, std::size_t count, bool create)
{
    try {
        if (!FBase || FBasePath != target.Base) {
            Release();
            FBase = std::make_shared<const platform::TDirectoryHandle>(platform::TDirectoryHandle::Open(target.Base, create));
            FBasePath = target.Base;
        }
        FWay.resize(HeldNames(target));
        while (FWay.size() < count) {
            const platform::TDirectoryHandle& parent = FWay.empty() ? *FBase : *FWay.back().Folder;
            const std::string& name = target.Segments[FWay.size()];
            std::optional<platform::TDirectoryHandle> child = parent.OpenFolder(name, create);
            if (!child)
                return false; // a link
            FWay.push_back({name, std::make_shared<const platform::TDirectoryHandle>(std::move(*child))});
        }
        return true;
    } catch (const platform::EDirectoryError&) {
        return false;
    }
}

} // namespace zip
