#include "commands/installation.h"

#include "commands/install_test_hook.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "zip/archive/replacement_file.h"
#include "zip/format/zip_exception.h"

#include <algorithm>

namespace commands {

namespace {

std::string AbsoluteFolder(const std::string& folder)
{
    return platform::ExcludeTrailingPathDelimiter(platform::ExpandFileName(folder.empty() ? std::string(".") : folder));
}

// The first count names of a target, '/'-separated: how the record names it.
std::string JoinNames(const std::vector<std::string>& names, std::size_t count)
{
    std::string joined;
    for (std::size_t i = 0; i < count; ++i)
        joined += (i == 0 ? "" : "/") + names[i];
    return joined;
}

std::string NameOf(const zip::TExtractTarget& target)
{
    return JoinNames(target.Segments, target.Segments.size());
}

// The file name part of a target below the destination.
std::string LeafOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

// The folders of the way to a target: for a file those above it, for a folder entry all.
std::size_t FolderCount(const zip::TExtractTarget& target)
{
    return target.IsFolder ? target.Segments.size() : target.Segments.size() - 1;
}

bool SameNameIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The record's name is the install's own, on every host and in any case.
void RefuseRecordName(const zip::TExtractTarget& target, const std::string& entryName)
{
    if (!target.Segments.empty() && SameNameIgnoringAsciiCase(target.Segments.front(), INSTALL_RECORD_NAME))
        throw zip::EZipException(zip::TZipMessage::SZipEntryNameReserved, entryName);
}

[[noreturn]] void RaiseCreateError(const std::string& path, int refusal)
{
    throw platform::EFCreateError(platform::TSystemFailure{path, refusal});
}

} // namespace

TInstallation::TInstallation(const std::string& folder)
    : FPath(AbsoluteFolder(folder)), FCreatedDestination(!platform::PathExists(FPath)),
      FDestination(platform::TDirectoryHandle::Open(folder, true)), FRecord(FDestination)
{
    Recover(FRecord.Read());
    try {
        FRecord.Begin();
    } catch (...) {
        // Nothing of this install is recorded, nor done.
        End();
        throw;
    }
}

TInstallation::~TInstallation()
{
    if (FEnded)
        return;
    // What cannot be undone now stays in the record, for the next install to undo.
    if (Undo() == nullptr)
        End();
}

// ---- staging ---------------------------------------------------------------------------

void TInstallation::Stage(zip::TZipFile& archive, int index)
{
    const zip::TZipFile::TExtractedBeside written =
        archive.ExtractBeside(index, FPath, [this](const zip::TExtractTarget& target, const std::string& entryName) {
            return OpenStagingFolder(target, entryName);
        });
    if (!written.File)
        return;
    TInstalledFile file{NameOf(written.Target), written.File->Keep(), FNextAside};
    file.WasNew = FNextWasNew;
    // Told by the attributes the entry gives, not by those of the staged file, which a
    // host may add to (Wine takes a name starting with '.' for hidden).
    const zip::TZipHeader entry = archive.FileInfo(index);
    if ((entry.MadeByVersion >> 8) == zip::MADEBY_MSDOS)
        file.Refusal = platform::ReplaceRefusalOfDosAttributes(entry.ExternalAttributes & 0xFF);
    // Known before it is recorded: a failure to record it still removes it.
    const auto [place, isNew] = FStaged.try_emplace(file.Target, FSteps.Files.size());
    if (isNew)
        FSteps.Files.push_back(file);
    else
        FSteps.Files[place->second] = file;
    FRecord.Staged(file);
    KillInstallHereForTests("staged");
}

zip::TZipFile::TTargetFolder TInstallation::OpenStagingFolder(const zip::TExtractTarget& target,
                                                              const std::string& entryName)
{
    RefuseRecordName(target, entryName);
    RefuseFileOnTheWay(target, entryName);
    ReachStagingFolder(target, entryName);
    if (target.IsFolder)
        return {FStagingFolder};
    RefuseUnplaceableTarget(*FStagingFolder, target);
    FSteps.StagingTargets.push_back(NameOf(target));
    FRecord.Stage(NameOf(target));
    // A target staged before is not there yet either: its staged file takes its place.
    return {FStagingFolder, FNextWasNew};
}

void TInstallation::ReachStagingFolder(const zip::TExtractTarget& target, const std::string& entryName)
{
    // Held open, the folder of the entry before is the very one that was reached then; its
    // way exists, and what this install made of it is noted already.
    std::string name = JoinNames(target.Segments, FolderCount(target));
    if (FStagingFolder && name == FStagingFolderName)
        return;
    ReleaseStagingFolder();
    NoteMissingFolders(target);
    FStagingFolder = std::make_shared<const platform::TDirectoryHandle>(zip::OpenTargetFolder(target, entryName, true));
    FStagingFolderName = std::move(name);
}

void TInstallation::ReleaseStagingFolder() noexcept
{
    FStagingFolder.reset();
    FStagingFolderName.clear();
}

void TInstallation::RefuseFileOnTheWay(const zip::TExtractTarget& target, const std::string& entryName) const
{
    // Extracted one by one, the earlier file would stand there, and the folder could not
    // be made.
    for (std::size_t count = 1; count <= FolderCount(target); ++count) {
        if (FStaged.count(JoinNames(target.Segments, count)) != 0) {
            std::string path = target.Base;
            for (std::size_t i = 0; i < count; ++i)
                path = platform::IncludeTrailingPathDelimiter(path) + target.Segments[i];
            throw zip::EZipException::FromFailure(zip::TZipMessage::SZipFolderNotCreated,
                                                  platform::NotAFolderFailure(path), entryName);
        }
    }
}

void TInstallation::NoteMissingFolders(const zip::TExtractTarget& target)
{
    // Below a missing folder every one is missing; each is noted before it is made.
    std::string path = target.Base;
    bool missing = false;
    for (std::size_t count = 1; count <= FolderCount(target); ++count) {
        path = platform::IncludeTrailingPathDelimiter(path) + target.Segments[count - 1];
        missing = missing || !platform::PathExists(path);
        if (missing) {
            FSteps.CreatedFolders.push_back(JoinNames(target.Segments, count));
            FRecord.Folder(FSteps.CreatedFolders.back());
        }
    }
}

void TInstallation::RefuseUnplaceableTarget(const platform::TDirectoryHandle& folder,
                                            const zip::TExtractTarget& target)
{
    const std::string& leaf = target.Segments.back();
    const auto earlier = FStaged.find(NameOf(target));
    if (earlier != FStaged.end()) {
        // An earlier entry of this name will be in place first: it is what this one
        // replaces, and it may have come with attributes that forbid it. Otherwise this
        // entry takes its place.
        const TInstalledFile& staged = FSteps.Files[earlier->second];
        if (staged.Refusal != 0)
            RaiseCreateError(target.Path, staged.Refusal);
        folder.RemoveUnusedFile(staged.Temporary);
        FNextAside = staged.Aside;
        FNextWasNew = staged.WasNew;
        return;
    }
    bool exists = false;
    if (const int refusal = folder.ReplaceRefusal(leaf, exists))
        RaiseCreateError(target.Path, refusal);
    FNextWasNew = !exists;
    if (!exists) {
        FNextAside = zip::FirstAsideName(leaf);
        return;
    }
    if (const int refusal = folder.InUseRefusal(leaf))
        RaiseCreateError(target.Path, refusal);
    FNextAside = zip::FreeAsideName(folder, leaf, target.Path);
}

// ---- placing ---------------------------------------------------------------------------

void TInstallation::Place()
{
    ReleaseStagingFolder();
    try {
        FRecord.Placing(FSteps.Files);
        FSteps.Placing = true;
        std::size_t announced = 0;
        for (std::size_t i = 0; i < FSteps.Files.size(); ++i) {
            if (i >= announced)
                announced = AnnounceMoves(i);
            MoveIntoPlace(FSteps.Files[i], false);
        }
    } catch (...) {
        // Put back what was moved; what cannot be stays in the record.
        if (Undo() == nullptr)
            End();
        FEnded = true;
        throw;
    }
    KillInstallHereForTests("placed");
    RemoveAsideFiles();
    End();
}

void TInstallation::MoveIntoPlace(TInstalledFile& file, bool resuming)
{
    const std::string leaf = LeafOf(file.Target);
    try {
        // As announced (AnnounceMoves), unless the moves are resumed or a new file's name
        // was taken since staging.
        bool oldInPlace = file.HasOld;
        if (resuming || file.WasNew) {
            if (!resuming && MoveInNewFile(file, leaf))
                return;
            oldInPlace = NoteMovesAfterALook(file, leaf, resuming);
        }
        if (oldInPlace) {
            KillInstallHereForTests("move");
            Move(file.Target, leaf, file.Aside);
        }
        KillInstallHereForTests("move");
        Move(file.Target, file.Temporary, leaf);
    } catch (const platform::EFCreateError& error) {
        // The operator knows the target, not the names beside it.
        throw platform::EFCreateError(platform::FailureFor(FolderHolding(file.Target).ChildPath(leaf), error.Failure()));
    }
    file.Placed = true;
    FRecord.Placed(file.Target);
}

bool TInstallation::NoteMovesAfterALook(TInstalledFile& file, const std::string& leaf, bool resuming)
{
    // Only an interrupted install can have moved the old file aside already, and only
    // when its record says so.
    const bool asideAlready = resuming && file.HasOld && Exists(file.Target, file.Aside);
    const bool oldInPlace = !asideAlready && Exists(file.Target, leaf);
    // The aside name was looked at while staging only for a target that was there then,
    // and only this run knows it was; otherwise the old file goes aside under a name
    // looked at now.
    if (oldInPlace)
        file.Aside = zip::FreeAsideName(FolderHolding(file.Target), leaf, FolderHolding(file.Target).ChildPath(leaf));
    file.HasOld = asideAlready || oldInPlace;
    FRecord.Moving(file.Target, file.HasOld, oldInPlace ? file.Aside : std::string());
    file.Moving = true;
    return oldInPlace;
}

std::size_t TInstallation::AnnounceMoves(std::size_t first)
{
    // A moving line says a move may have begun: recovery tells from what is there whether
    // it did, so lines noted ahead of their moves cost nothing. A target that was there
    // when it was staged is looked at once more: its old file goes aside first.
    constexpr std::size_t BATCH = 256;
    std::vector<std::pair<std::string, bool>> moves;
    const std::size_t end = std::min(FSteps.Files.size(), first + BATCH);
    for (std::size_t next = first; next < end; ++next) {
        TInstalledFile& file = FSteps.Files[next];
        file.HasOld = !file.WasNew && Exists(file.Target, LeafOf(file.Target));
        file.Moving = true;
        moves.emplace_back(file.Target, file.HasOld);
    }
    FRecord.Moving(moves);
    return end;
}

bool TInstallation::MoveInNewFile(TInstalledFile& file, const std::string& leaf)
{
    // Most targets of an update are there already or not at all: one that was not there
    // when it was staged is moved in without a look first, unless something took its
    // name since (then nothing has moved, and it is placed as a replacement). Its moving
    // line is in the record already (AnnounceMoves).
    file.HasOld = false;
    KillInstallHereForTests("move");
    if (!FolderHolding(file.Target).MoveClosedFileIfFree(file.Temporary, leaf))
        return false;
    file.Placed = true;
    FRecord.Placed(file.Target);
    return true;
}

void TInstallation::RemoveAsideFiles()
{
    // Every new file is in place: the old ones are not needed any more. One that cannot
    // be removed is left rather than the install reported as failed.
    for (const TInstalledFile& file : FSteps.Files) {
        try {
            if (file.HasOld)
                FolderHolding(file.Target).RemoveClosedFile(file.Aside);
        } catch (const platform::EError&) {
        }
    }
}

// ---- undoing and recovering ------------------------------------------------------------

// Each step is the reverse of a move, taken only when what is there shows the move was
// made, so that undoing again after a kill meets each step once: the new file goes back to
// its temporary name (which tells a file not in place), the old one back to the target.
bool TInstallation::IsPlaced(const TInstalledFile& file)
{
    // Once the new file has left its temporary name it is at the target; with an old file,
    // only after that went aside (a target still there beside no aside file is the old one).
    if (!file.Moving || Exists(file.Target, file.Temporary) || !Exists(file.Target, LeafOf(file.Target)))
        return false;
    return file.Placed || !file.HasOld || Exists(file.Target, file.Aside);
}

void TInstallation::UndoFile(TInstalledFile& file)
{
    const std::string leaf = LeafOf(file.Target);
    if (file.Moving) {
        if (IsPlaced(file)) {
            KillInstallHereForTests("undo");
            Move(file.Target, leaf, file.Temporary);
        }
        // The aside name is this install's only once its moving line says an old file
        // goes there; before, it was not looked at, and another file may have it.
        if (file.HasOld && Exists(file.Target, file.Aside)) {
            KillInstallHereForTests("undo");
            Move(file.Target, file.Aside, leaf);
        }
        FRecord.Undone(file.Target);
        file.Moving = file.Placed = false;
    }
    if (Exists(file.Target, file.Temporary))
        Remove(file.Target, file.Temporary);
}

void TInstallation::RemoveCreatedFolders() noexcept
{
    // Deepest first; a folder that holds anything (put there by someone else) stays.
    for (auto folder = FSteps.CreatedFolders.rbegin(); folder != FSteps.CreatedFolders.rend(); ++folder) {
        try {
            // Windows keeps a held folder from being removed: the one held last may be this.
            FHeldFolder.reset();
            FolderHolding(*folder).RemoveEmptyFolder(LeafOf(*folder));
        } catch (const platform::EError&) {
        }
    }
    FHeldFolder.reset();
}

std::exception_ptr TInstallation::Undo() noexcept
{
    ReleaseStagingFolder();
    std::exception_ptr failure;
    for (auto file = FSteps.Files.rbegin(); file != FSteps.Files.rend(); ++file) {
        try {
            UndoFile(*file);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // A kill may have come while a temporary file was written, before it was recorded.
    for (const std::string& target : FSteps.StagingTargets) {
        try {
            zip::RemoveLeftoverTemporaryFiles(FolderHolding(target), LeafOf(target));
        } catch (const platform::EError&) {
        }
    }
    RemoveCreatedFolders();
    return failure;
}

bool TInstallation::CanFinish()
{
    if (!FSteps.Placing)
        return false;
    return std::all_of(FSteps.Files.begin(), FSteps.Files.end(), [this](const TInstalledFile& file) {
        return Exists(file.Target, file.Temporary) || IsPlaced(file);
    });
}

void TInstallation::Recover(TInstallSteps steps)
{
    FSteps = std::move(steps);
    if (CanFinish()) {
        for (TInstalledFile& file : FSteps.Files)
            if (Exists(file.Target, file.Temporary))
                MoveIntoPlace(file, true);
        RemoveAsideFiles();
    } else if (const std::exception_ptr failure = Undo()) {
        std::rethrow_exception(failure);
    }
    FSteps = {};
    FHeldFolder.reset();
}

void TInstallation::End() noexcept
{
    FEnded = true;
    ReleaseStagingFolder();
    FHeldFolder.reset();
    try {
        FRecord.Remove();
    } catch (const platform::EError&) {
    }
    if (!FCreatedDestination)
        return;
    // Let go of the destination (Windows keeps a held folder from being removed), then
    // remove it when nothing was put there.
    { const platform::TDirectoryHandle released = std::move(FDestination); }
    try {
        const std::string destination = AbsoluteFolder(FPath);
        platform::TDirectoryHandle::Open(platform::ExtractFilePath(destination), false)
            .RemoveEmptyFolder(platform::ExtractFileName(destination));
    } catch (const platform::EError&) {
    }
}

// ---- files by name ---------------------------------------------------------------------

const platform::TDirectoryHandle& TInstallation::FolderHolding(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos)
        return FDestination;
    const std::string folder = target.substr(0, slash);
    if (!FHeldFolder || FHeldFolderName != folder) {
        FHeldFolder.reset();
        FHeldFolder.emplace(zip::OpenTargetFolder(zip::ResolveExtractTarget(FPath, target, true), target, false));
        FHeldFolderName = folder;
    }
    return *FHeldFolder;
}

bool TInstallation::Exists(const std::string& target, const std::string& name)
{
    return !name.empty() && FolderHolding(target).Exists(name);
}

void TInstallation::Move(const std::string& target, const std::string& from, const std::string& to)
{
    FolderHolding(target).MoveClosedFile(from, to);
}

void TInstallation::Remove(const std::string& target, const std::string& name)
{
    const platform::TDirectoryHandle& folder = FolderHolding(target);
    if (!folder.RemoveUnusedFile(name))
        throw platform::EFCreateError(
            platform::TSystemFailure{folder.ChildPath(name), 0, platform::TFailureReason::FileInUse});
}

} // namespace commands
