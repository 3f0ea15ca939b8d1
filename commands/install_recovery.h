// Recovery: the next install into a folder brings an install that a kill left there to its
// end, or back to its start, as its record tells (install_crash_model.md): complete, it
// only removes the old files; placing, it finishes the moves when every file is still
// staged or in place, and undoes them otherwise; staging or undoing, it undoes.
#pragma once

#include "commands/install_folders.h"
#include "commands/install_record.h"
#include "commands/install_steps.h"

namespace commands {

// Recovers the install steps tells of, noting what it does in record; the first failure
// is raised. A way steps names that no install could have taken raises EDamagedRecord
// before anything is done.
void RecoverInstall(TInstallSteps& steps, TInstallFolders& folders, TInstallRecord& record);

} // namespace commands
