/*
 * Splits choosing a folder into a check before the chooser closes and the creation afterwards; the
 * check creates nothing itself.
 */
#include "app/folder_chooser_rules.h"

#include "platform/errors.h"
#include "platform/file_system.h"

namespace app {

bool FolderChooserAcceptsOk(const std::string& folder, TSelectDirOpts options,
                            const std::function<bool(const std::string& question)>& askYesNo)
{
    if (folder.empty())
        return false;
    if (platform::DirectoryExists(folder))
        return true;
    if ((options & sdAllowCreate) == 0)
        return false;
    // Without sdPrompt the missing folder is accepted and askYesNo is not called.
    return (options & sdPrompt) == 0 || askYesNo(SConfirmCreateDir);
}

void CreateChosenFolder(const std::string& folder, TSelectDirOpts options)
{
    // An existing folder is left as it is, whatever the options.
    if ((options & sdPerformCreate) == 0 || platform::DirectoryExists(folder))
        return;
    platform::TSystemFailure failure;
    if (!platform::ForceDirectories(folder, &failure))
        throw platform::EOSError(SCannotCreateDir, platform::FailureFor(folder, failure));
}

} // namespace app
