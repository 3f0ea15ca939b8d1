// Placing, the second half of an install: once every file is staged and on the disk, each
// target in turn has its old file moved aside and its new one moved in; when every one is
// in place, the folders are forced to the disk, the record says the install is complete,
// and the old files are removed. The same moves finish an install that a kill interrupted.
// Every move is announced in the record, forced to the disk, before it is made.
#pragma once

#include "commands/install_folders.h"
#include "commands/install_names.h"
#include "commands/install_record.h"
#include "commands/install_steps.h"

#include <vector>

namespace commands {

class TInstallPlacing {
public:
    // onPlaced, when set, follows Place's moves and removals (it must not throw).
    TInstallPlacing(TInstallFolders& folders, TInstallRecord& record, const TInstallNames& names,
                    TInstallSteps& steps, TPlacingEvent onPlaced = {});

    // Moves every staged file into place (steps in their staging phase). A failure is
    // raised with what was moved left for TInstallUndo.
    void Place();
    // Whether an interrupted install can be finished: it was placing, and each file is
    // still staged or in place already.
    bool CanFinish();
    // Finishes the moves of an interrupted install, then completes it.
    void Finish();
    // Removes the old files set aside by an install that is complete.
    void RemoveAsideFiles();

private:
    void AnnounceMoves(std::size_t first, std::size_t end);
    void MoveIntoPlace(TInstalledFile& file);
    // Moves file's old file aside and its staged file in; with asideAlready, the old file
    // went aside before.
    void MoveIn(const platform::TDirectoryHandle& folder, TInstalledFile& file, bool asideAlready);
    // Every file is in place: forces the folders to the disk and notes the install complete.
    void Complete();
    void RemoveAsideFile(const TInstalledFile& file);
    // Removes name when it is file's old file: whether it was.
    static bool RemoveIfOld(const platform::TDirectoryHandle& folder, const std::string& name,
                            const TInstalledFile& file);
    // Tells onPlaced that step done is over, on target. The moves cannot stop half-way, so
    // onPlaced must not throw.
    void Placed(const std::string& target, std::size_t done) const noexcept;

    TInstallFolders& FFolders;
    TInstallRecord& FRecord;
    const TInstallNames& FNames;
    TInstallSteps& FSteps;
    TPlacingEvent FOnPlaced;
};

} // namespace commands
