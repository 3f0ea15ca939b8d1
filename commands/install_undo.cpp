#include "commands/install_undo.h"

#include "commands/install_test_hook.h"
#include "platform/errors.h"

namespace commands {

TInstallUndo::TInstallUndo(TInstallFolders& folders, const TInstallNames& names, const TInstallSteps& steps)
    : FFolders(folders), FNames(names), FSteps(steps)
{
}

std::exception_ptr TInstallUndo::Undo() noexcept
{
    std::exception_ptr failure;
    const auto attempt = [&failure](const auto& step) {
        try {
            step();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    for (auto file = FSteps.Files.rbegin(); file != FSteps.Files.rend(); ++file)
        if (file->Moving)
            attempt([&] { UndoMoves(*file); });
    for (std::size_t number = FSteps.Begun.size(); number-- > 0;)
        attempt([&] { RemoveStaged(number); });
    RemoveCreatedFolders();
    return failure;
}

void TInstallUndo::UndoMoves(const TInstalledFile& file)
{
    const platform::TDirectoryHandle* folder = FFolders.Holding(file.Target);
    if (folder == nullptr)
        return;
    const std::string leaf = LeafOf(file.Target);
    const std::string staged = FNames.Staged(file.Target, file.Number);
    const std::string aside = FNames.Aside(file.Target, file.Number);
    // An old file that swapped names with the staged one waits under the staged name; it
    // swaps back, or (where a swap cannot be made now) goes to its aside name first.
    const bool swapped = file.Old && folder->MarkOf(staged) == file.Old;
    if (folder->MarkOf(leaf) == file.Staged) {
        if (swapped && SwapNames(*folder, leaf, staged, "undo"))
            return;
        if (swapped)
            MoveToFreeName(*folder, staged, aside, "undo");
        MoveToFreeName(*folder, leaf, staged, "undo");
    } else if (swapped) {
        MoveToFreeName(*folder, staged, leaf, "undo");
        return;
    }
    if (file.Old && folder->MarkOf(aside) == file.Old)
        MoveToFreeName(*folder, aside, leaf, "undo");
}

void TInstallUndo::RemoveStaged(std::size_t number)
{
    const TBegunFile& begun = FSteps.Begun[number];
    const platform::TDirectoryHandle* folder = FFolders.Holding(begun.Target);
    if (folder == nullptr)
        return;
    const std::string staged = FNames.Staged(begun.Target, number);
    // A file begun but not noted complete has no mark yet: its name, which holds this
    // install's token, is what tells it.
    const std::optional<platform::TFileMark> mark = folder->MarkOf(staged);
    // A complete file is removed only while its mark still matches; another file under that name
    // stays.
    if (!mark || (begun.Staged && mark != begun.Staged))
        return;
    KillInstallHereForTests("remove");
    if (!folder->RemoveUnusedFile(staged) && begun.Staged)
        throw platform::EFCreateError(
            platform::TSystemFailure{folder->ChildPath(staged), 0, platform::TFailureReason::FileInUse});
}

void TInstallUndo::RemoveCreatedFolders() noexcept
{
    // Deepest first; a folder that holds anything (put there by someone else) stays.
    for (auto folder = FSteps.CreatedFolders.rbegin(); folder != FSteps.CreatedFolders.rend(); ++folder) {
        // Caught for each folder, so that one that cannot be removed does not keep the others from
        // being tried.
        try {
            // Windows keeps a held folder from being removed: the one held last may be this.
            FFolders.Release();
            if (const platform::TDirectoryHandle* parent = FFolders.Holding(*folder)) {
                KillInstallHereForTests("rmdir");
                parent->RemoveEmptyFolder(LeafOf(*folder));
            }
        } catch (const std::exception&) {
        }
    }
    FFolders.Release();
}

} // namespace commands
