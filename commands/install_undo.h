// Undoing an install, also one that a kill interrupted: every move is reversed and every
// file the install staged removed, the folders it made removed when empty. Each step is
// taken only when what is there shows the move was made, and only on a file that still
// bears the mark the record noted for it, so that undoing again after a kill meets each
// step once, and no file the install did not make or set aside is ever moved or removed.
// A folder that is gone holds nothing of the install.
#pragma once

#include "commands/install_folders.h"
#include "commands/install_names.h"
#include "commands/install_steps.h"

#include <exception>

namespace commands {

class TInstallUndo {
public:
    TInstallUndo(TInstallFolders& folders, const TInstallNames& names, const TInstallSteps& steps);

    // Undoes every step; the first failure, or none when all was undone.
    std::exception_ptr Undo() noexcept;

private:
    // The new file back to its staged name, the old one back to the target.
    void UndoMoves(const TInstalledFile& file);
    void RemoveStaged(std::size_t number);
    void RemoveCreatedFolders() noexcept;

    TInstallFolders& FFolders;
    const TInstallNames& FNames;
    const TInstallSteps& FSteps;
};

} // namespace commands
