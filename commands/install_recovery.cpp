#include "commands/install_recovery.h"

#include "commands/install_names.h"
#include "commands/install_placing.h"
#include "commands/install_undo.h"

#include <exception>

namespace commands {

namespace {

// Reaches the folder of every file and folder the record names, before anything is done:
// a record that names a way no install could have taken is not acted on at all.
void CheckWays(const TInstallSteps& steps, TInstallFolders& folders)
{
    for (const TBegunFile& begun : steps.Begun)
        folders.Holding(begun.Target);
    for (const std::string& folder : steps.CreatedFolders)
        folders.Holding(folder);
}

} // namespace

void RecoverInstall(TInstallSteps& steps, TInstallFolders& folders, TInstallRecord& record)
{
    CheckWays(steps, folders);
    const TInstallNames names(steps.Token);
    TInstallPlacing placing(folders, record, names, steps);
    if (steps.Phase == TInstallPhase::Complete) {
        placing.RemoveAsideFiles();
        return;
    }
    if (placing.CanFinish()) {
        placing.Finish();
        return;
    }
    if (steps.Phase == TInstallPhase::Placing)
        record.Undoing();
    if (const std::exception_ptr failure = TInstallUndo(folders, names, steps).Undo())
        std::rethrow_exception(failure);
}

} // namespace commands
