// An all-or-nothing install of an archive's entries into a folder: every entry is checked
// and staged beside its target before anything in the folder changes, then all are moved
// into place at once; a failure at any point leaves the folder as it was.
//
// Staging: each entry, in directory order, is decoded, checked and written to a closed
// temporary file beside its target, its time and attributes restored there (zip::TZipFile::
// ExtractBeside); missing folders are made on the way. A target that may not be replaced
// is refused as extraction refuses it, also when it is an earlier entry of the same name
// that will be in place by then; a folder of the way that an earlier entry will put a file
// in place of is refused as a file on the way would be. A later entry of a name staged
// before takes its place. The first failure is reported; the staged files and the folders
// made are removed.
//
// Placing: each target in turn has its old file moved aside and its new one moved in; when
// every one is in place, the old ones are removed. A move that fails puts back, in reverse
// order, every file moved so far, and the failure is reported.
//
// Each step is noted in the record (install_record.h) before it is taken, so the next
// install into the folder, finding the record abandoned by a killed process, finishes the
// interrupted install when every staged file is still there, and undoes it otherwise.
#pragma once

#include "commands/install_record.h"
#include "platform/directory_handle.h"
#include "zip/archive/zip_file.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace commands {

class TInstallation {
public:
    // Opens the folder, made when missing (a failure raises platform::EDirectoryError),
    // holds its record, waiting while another install into it runs, and finishes or
    // undoes an install that was abandoned there.
    explicit TInstallation(const std::string& folder);
    // Unless every file was placed: removes what was staged and the folders made.
    ~TInstallation();
    TInstallation(const TInstallation&) = delete;
    TInstallation& operator=(const TInstallation&) = delete;

    // Stages entry index of archive (open for reading).
    void Stage(zip::TZipFile& archive, int index);
    // Moves every staged file into place; after a failure, nothing has changed.
    void Place();

private:
    // The folder opener of staging: the checks against what this install stages, the
    // folders it makes noted, the target refused as extraction refuses it.
    zip::TZipFile::TTargetFolder OpenStagingFolder(const zip::TExtractTarget& target, const std::string& entryName);
    // The folder that receives target's staged file or folder: the one of the entry before
    // when it is the same (most entries follow others of their folder), else reached and
    // made as extraction does.
    void ReachStagingFolder(const zip::TExtractTarget& target, const std::string& entryName);
    // Lets go of the folder staging holds (Windows keeps a held folder from being removed).
    void ReleaseStagingFolder() noexcept;
    void RefuseFileOnTheWay(const zip::TExtractTarget& target, const std::string& entryName) const;
    void NoteMissingFolders(const zip::TExtractTarget& target);
    void RefuseUnplaceableTarget(const platform::TDirectoryHandle& folder, const zip::TExtractTarget& target);

    // The folder that holds target (a path below the destination), reached as extraction
    // reaches it; the last one stays open for the next.
    const platform::TDirectoryHandle& FolderHolding(const std::string& target);
    // A file named name in target's folder (the target itself, or one beside it).
    bool Exists(const std::string& target, const std::string& name);
    void Move(const std::string& target, const std::string& from, const std::string& to);
    void Remove(const std::string& target, const std::string& name);

    // resuming: the install was interrupted, and the old file may be aside already.
    void MoveIntoPlace(TInstalledFile& file, bool resuming);
    // Moves a file whose target was not there when it was staged into place; false, with
    // nothing moved, when something is there now.
    bool MoveInNewFile(TInstalledFile& file, const std::string& leaf);
    // Notes in the record, at once, the moves of a batch of files from first on: the index
    // after the last one noted.
    std::size_t AnnounceMoves(std::size_t first);
    // Looks at what is there, picks a free aside name for an old file in place, and notes
    // the moves in the record: whether an old file is to go aside.
    bool NoteMovesAfterALook(TInstalledFile& file, const std::string& leaf, bool resuming);
    // Whether file's new version is in place, as the record and what is there tell.
    bool IsPlaced(const TInstalledFile& file);
    void UndoFile(TInstalledFile& file);
    void RemoveAsideFiles();
    void RemoveCreatedFolders() noexcept;
    // Whether the moves can be completed: every file is staged, and still there unless it
    // is in place.
    bool CanFinish();
    // Undoes every step of FSteps; the first failure, or none when all was undone.
    std::exception_ptr Undo() noexcept;
    // Brings an abandoned install to its end, or back to its start.
    void Recover(TInstallSteps steps);
    // Removes the record, and the destination when this install made it and it is empty.
    void End() noexcept;

    // The destination, absolute.
    std::string FPath;
    bool FCreatedDestination;
    platform::TDirectoryHandle FDestination;
    TInstallRecord FRecord;
    TInstallSteps FSteps;
    // Each staged target's place in FSteps.Files.
    std::unordered_map<std::string, std::size_t> FStaged;
    // The aside name the target being staged takes.
    std::string FNextAside;
    bool FNextWasNew = false;
    bool FEnded = false;
    std::string FHeldFolderName;
    std::optional<platform::TDirectoryHandle> FHeldFolder;
    // The folder of the entry staged last, by its names below the destination.
    std::string FStagingFolderName;
    std::shared_ptr<const platform::TDirectoryHandle> FStagingFolder;
};

} // namespace commands
