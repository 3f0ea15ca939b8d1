// An all-or-nothing install of an archive's entries into a folder: every entry is checked
// and staged beside its target before anything in the folder changes (install_staging.h),
// then all are moved into place at once (install_placing.h); a failure at any point leaves
// the folder as it was (install_undo.h). Each step is noted in the record
// (install_record.h) before it is taken, so the next install into the folder, finding the
// record abandoned by a killed process, finishes the interrupted install when every staged
// file is still there, and undoes it otherwise. install_crash_model.md tells the whole
// model: the steps, what is on the disk after each, and what a recovery does from there.
#pragma once

#include "commands/install_folders.h"
#include "commands/install_names.h"
#include "commands/install_record.h"
#include "commands/install_staging.h"
#include "commands/install_steps.h"
#include "platform/directory_handle.h"
#include "zip/archive/zip_file.h"

#include <exception>
#include <string>
#include <vector>

namespace commands {

class TInstallation {
public:
    // Opens the folder, made when missing (a failure raises platform::EDirectoryError),
    // holds its record, waiting while another install into it runs, and finishes or
    // undoes an install that was abandoned there (EInstallError when that fails, or when
    // its record cannot be trusted). entryNames: the names of the entries to install,
    // which the install's own file names never equal.
    TInstallation(const std::string& folder, const std::vector<std::string>& entryNames);
    // Unless every file was placed: removes what was staged and the folders made.
    ~TInstallation();
    TInstallation(const TInstallation&) = delete;
    TInstallation& operator=(const TInstallation&) = delete;

    // Stages entry index of archive (open for reading).
    void Stage(zip::TZipFile& archive, int index);
    // Moves every staged file into place; after a failure, nothing has changed. onPlaced,
    // when set, follows the moves and the removal of the old files (it must not throw).
    void Place(TPlacingEvent onPlaced = {});

private:
    // Brings an abandoned install to its end, or back to its start (install_recovery.h).
    void Recover();
    // Undoes what this install did; the first failure, or none.
    std::exception_ptr Undo() noexcept;
    // Removes the record, and the destination when this install made it and it is empty.
    void End() noexcept;

    // The destination, absolute.
    std::string FPath;
    bool FCreatedDestination;
    platform::TDirectoryHandle FDestination;
    TInstallRecord FRecord;
    TInstallFolders FFolders;
    TInstallNames FNames;
    TInstallSteps FSteps;
    TInstallStaging FStaging;
    bool FEnded = false;
};

} // namespace commands
