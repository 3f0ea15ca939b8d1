// The folders of the last way down from a destination, held for the next target: the
// entries of an archive mostly follow others of their folder or of a folder beside it, so
// a target's folder is opened from the deepest held folder its way shares, one name, not
// the whole way from the destination (docs of 5,000 files in 1,000 folders: 3 folders
// opened per folder change before, 1 now; under Wine each open walks the path again).
#pragma once

#include "platform/directory_handle.h"
#include "zip/archive/extract_path.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zip {

class TTargetFolderWay {
public:
    // The folder that receives target, as OpenTargetFolder opens it: each name of the way
    // is opened from its held parent without following a link. A way that meets a link or
    // a failure is walked by OpenTargetFolder itself, which follows the link as it does
    // or raises its error, and nothing is held for the next target.
    std::shared_ptr<const platform::TDirectoryHandle> Open(const TExtractTarget& target, const std::string& entryName,
                                                           bool create);
    // How many of the first folder names of target's way are held: those exist, and
    // need no look.
    std::size_t HeldNames(const TExtractTarget& target) const;
    // Lets go of every folder held (Windows keeps a held folder from being removed).
    void Release() noexcept;

private:
    // Opens the way from what is held; false where OpenTargetFolder must walk it.
    bool Follow(const TExtractTarget& target, std::size_t count, bool create);

    // The deepest way held: POSIX descriptors are scarce, and deeper ways are rare.
    static constexpr std::size_t MAX_HELD_NAMES = 24;

    struct THeld {
        std::string Name;
        std::shared_ptr<const platform::TDirectoryHandle> Folder;
    };
    std::string FBasePath;
    std::shared_ptr<const platform::TDirectoryHandle> FBase;
    std::vector<THeld> FWay;
};

} // namespace zip
