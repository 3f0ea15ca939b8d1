#include "commands/install_placing.h"

#include "commands/install_test_hook.h"
#include "platform/errors.h"

#include <algorithm>
#include <set>

namespace commands {

namespace {

// The moves noted in the record at once, in one write forced to the disk.
constexpr std::size_t MOVES_PER_NOTE = 256;

} // namespace

TInstallPlacing::TInstallPlacing(TInstallFolders& folders, TInstallRecord& record, const TInstallNames& names,
                                 TInstallSteps& steps, TPlacingEvent onPlaced)
    : FFolders(folders), FRecord(record), FNames(names), FSteps(steps), FOnPlaced(std::move(onPlaced))
{
}

void TInstallPlacing::Place()
{
    FFolders.Existing("").FlushFileSystem();
    FRecord.Placing(FSteps.Files);
    FSteps.Phase = TInstallPhase::Placing;
    for (std::size_t first = 0; first < FSteps.Files.size(); first += MOVES_PER_NOTE) {
        const std::size_t end = std::min(FSteps.Files.size(), first + MOVES_PER_NOTE);
        AnnounceMoves(first, end);
        for (std::size_t i = first; i < end; ++i) {
            MoveIntoPlace(FSteps.Files[i]);
            Placed(FSteps.Files[i].Target, i + 1);
        }
    }
    Complete();
    RemoveAsideFiles();
}

void TInstallPlacing::AnnounceMoves(std::size_t first, std::size_t end)
{
    // A target that was there when it was staged is looked at once more: its old file,
    // as it is now, goes aside first.
    std::vector<const TInstalledFile*> moves;
    for (std::size_t i = first; i < end; ++i) {
        TInstalledFile& file = FSteps.Files[i];
        file.Old = file.WasNew ? std::nullopt : FFolders.Existing(file.Target).MarkOf(LeafOf(file.Target));
        file.Moving = true;
        moves.push_back(&file);
    }
    FRecord.Moving(moves);
}

void TInstallPlacing::MoveIntoPlace(TInstalledFile& file)
{
    const platform::TDirectoryHandle& folder = FFolders.Existing(file.Target);
    const std::string leaf = LeafOf(file.Target);
    try {
        if (file.Old || !file.WasNew) {
            MoveIn(folder, file, false);
            return;
        }
        // Most targets of an update are there already or not at all: one that was not
        // there when it was staged is moved in without a look first, unless something
        // took its name since; then that goes aside, announced first.
        KillInstallHereForTests("move");
        if (folder.MoveClosedFileIfFree(FNames.Staged(file.Target, file.Number), leaf))
            return;
        file.Old = folder.MarkOf(leaf);
        FRecord.Moving({&file});
        MoveIn(folder, file, false);
    } catch (const platform::EFCreateError& error) {
        // The operator knows the target, not the names beside it.
        throw platform::EFCreateError(platform::FailureFor(folder.ChildPath(leaf), error.Failure()));
    }
}

void TInstallPlacing::MoveIn(const platform::TDirectoryHandle& folder, TInstalledFile& file, bool asideAlready)
{
    const std::string leaf = LeafOf(file.Target);
    const std::string staged = FNames.Staged(file.Target, file.Number);
    if (file.Old && !asideAlready) {
        // Where the host can, the old file and the new one swap names in one move: the old
        // one waits under the staged name for its removal, and no third name is made.
        if (SwapNames(folder, staged, leaf, "move")) {
            file.OldAtStagedName = true;
            return;
        }
        MoveToFreeName(folder, leaf, FNames.Aside(file.Target, file.Number), "move");
    }
    MoveToFreeName(folder, staged, leaf, "move");
}

bool TInstallPlacing::CanFinish()
{
    if (FSteps.Phase != TInstallPhase::Placing)
        return false;
    return std::all_of(FSteps.Files.begin(), FSteps.Files.end(), [this](const TInstalledFile& file) {
        const platform::TDirectoryHandle* folder = FFolders.Holding(file.Target);
        return folder != nullptr && (folder->MarkOf(FNames.Staged(file.Target, file.Number)) == file.Staged ||
                                     folder->MarkOf(LeafOf(file.Target)) == file.Staged);
    });
}

void TInstallPlacing::Finish()
{
    // What is at each target now decides its moves: an old file aside already stays
    // there; anything else at the target is what goes aside, announced anew when the
    // record says otherwise.
    std::vector<TInstalledFile*> unplaced;
    std::vector<bool> asideAlready;
    std::vector<const TInstalledFile*> announced;
    for (TInstalledFile& file : FSteps.Files) {
        const platform::TDirectoryHandle& folder = FFolders.Existing(file.Target);
        const std::optional<platform::TFileMark> now = folder.MarkOf(LeafOf(file.Target));
        if (now == file.Staged)
            continue;
        const bool aside = file.Moving && file.Old && folder.MarkOf(FNames.Aside(file.Target, file.Number)) == file.Old;
        if (!aside && (!file.Moving || now != file.Old)) {
            file.Old = now;
            file.Moving = true;
            announced.push_back(&file);
        }
        unplaced.push_back(&file);
        asideAlready.push_back(aside);
    }
    FRecord.Moving(announced);
    for (std::size_t i = 0; i < unplaced.size(); ++i)
        MoveIn(FFolders.Existing(unplaced[i]->Target), *unplaced[i], asideAlready[i]);
    Complete();
    RemoveAsideFiles();
}

void TInstallPlacing::Complete()
{
    std::set<std::string> moved;
    for (const TInstalledFile& file : FSteps.Files)
        if (moved.insert(ParentOf(file.Target)).second)
            FFolders.Existing(file.Target).FlushToDisk();
    FRecord.Complete();
    FSteps.Phase = TInstallPhase::Complete;
    KillInstallHereForTests("placed");
}

void TInstallPlacing::RemoveAsideFiles()
{
    // Every new file is in place: the old ones are not needed any more. Only a file that
    // is still the one set aside is removed; one that cannot be is left rather than the
    // install reported as failed.
    for (std::size_t i = 0; i < FSteps.Files.size(); ++i) {
        const TInstalledFile& file = FSteps.Files[i];
        if (file.Old)
            RemoveAsideFile(file);
        Placed(file.Target, FSteps.Files.size() + i + 1);
    }
}

void TInstallPlacing::RemoveAsideFile(const TInstalledFile& file)
{
    // The old file is under its aside name, or under the staged name when the two swapped
    // (a recovery cannot tell which, and looks at both).
    try {
        const platform::TDirectoryHandle* folder = FFolders.Holding(file.Target);
        if (folder == nullptr)
            return;
        if (file.OldAtStagedName || !RemoveIfOld(*folder, FNames.Aside(file.Target, file.Number), file))
            RemoveIfOld(*folder, FNames.Staged(file.Target, file.Number), file);
    } catch (const platform::EError&) {
    }
}

bool TInstallPlacing::RemoveIfOld(const platform::TDirectoryHandle& folder, const std::string& name,
                                  const TInstalledFile& file)
{
    if (folder.MarkOf(name) != file.Old)
        return false;
    KillInstallHereForTests("remove");
    folder.RemoveClosedFile(name);
    return true;
}

void TInstallPlacing::Placed(const std::string& target, std::size_t done) const noexcept
{
    if (!FOnPlaced)
        return;
    // Named as staging named it: the target's whole path (its folders are held by now).
    std::string path = target;
    try {
        if (const platform::TDirectoryHandle* folder = FFolders.Holding(target))
            path = folder->ChildPath(LeafOf(target));
    } catch (const platform::EError&) {
    }
    FOnPlaced(path, done, 2 * FSteps.Files.size());
}

} // namespace commands
