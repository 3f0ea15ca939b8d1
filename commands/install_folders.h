// The folders an install works in, reached from its destination as extraction reaches
// them (zip::OpenTargetFolder: never through a link that leads outside), by the names of
// targets below the destination. The folder of the last target asked for, and the folders
// of its way, stay open for the next, as most targets follow others of their folder.
#pragma once

#include "platform/directory_handle.h"
#include "zip/archive/target_folder_way.h"

#include <memory>
#include <string>

namespace commands {

// Moves from to the name to in folder, which must be free: an install never replaces a
// file by a move, so a file that turned up there stops the move (EFCreateError naming to)
// rather than being lost. step names the move for the install's test hook.
void MoveToFreeName(const platform::TDirectoryHandle& folder, const std::string& from, const std::string& to,
                    const char* step);
// Swaps the names first and second in folder in one move, where the host has one: false,
// with nothing moved, where it has not. Nothing is replaced or lost by the swap. step
// names the move for the install's test hook.
bool SwapNames(const platform::TDirectoryHandle& folder, const std::string& first, const std::string& second,
               const char* step);

class TInstallFolders {
public:
    // destination: the absolute path of the open folder destination.
    TInstallFolders(std::string destination, const platform::TDirectoryHandle& folder);

    // The folder that holds target; none when a folder on its way is gone (a folder that
    // is not there holds nothing of the install). A way that leads outside the destination
    // was never an install's: EDamagedRecord. Other failures are raised.
    const platform::TDirectoryHandle* Holding(const std::string& target);
    // The same, where the folder must be there: its absence is raised as a failure.
    const platform::TDirectoryHandle& Existing(const std::string& target);
    // Lets go of the folder held (Windows keeps a held folder from being removed).
    void Release() noexcept;

    const std::string& Destination() const { return FDestination; }

private:
    const platform::TDirectoryHandle* Reach(const std::string& target, bool mustExist);

    std::string FDestination;
    const platform::TDirectoryHandle& FFolder;
    std::string FHeldName;
    std::shared_ptr<const platform::TDirectoryHandle> FHeld;
    zip::TTargetFolderWay FWay;
};

} // namespace commands
