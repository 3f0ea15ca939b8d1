#include "commands/install_staging.h"

#include "commands/install_test_hook.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text_case.h"
#include "zip/archive/extract_path.h"
#include "zip/archive/replacement_file.h"
#include "zip/format/zip_exception.h"

#include <algorithm>

namespace commands {

namespace {

// The first count names of a target, '/'-separated: how the record names it.
std::string JoinNames(const std::vector<std::string>& names, std::size_t count)
{
    std::string joined;
    for (std::size_t i = 0; i < count; ++i)
        joined.append(i == 0 ? "" : "/").append(names[i]);
    return joined;
}

std::string NameOf(const zip::TExtractTarget& target)
{
    return JoinNames(target.Segments, target.Segments.size());
}

// The folders of the way to a target: for a file those above it, for a folder entry all.
std::size_t FolderCount(const zip::TExtractTarget& target)
{
    return target.IsFolder ? target.Segments.size() : target.Segments.size() - 1;
}

// The record's name is the install's own, on every host and in any case.
void RefuseRecordName(const zip::TExtractTarget& target, const std::string& entryName)
{
    if (!target.Segments.empty() && platform::SameTextIgnoringAsciiCase(target.Segments.front(), INSTALL_RECORD_NAME))
        throw zip::EZipException(zip::TZipMessage::SZipEntryNameReserved, entryName);
}

} // namespace

TInstallStaging::TInstallStaging(std::string destination, TInstallRecord& record, const TInstallNames& names,
                                 TInstallSteps& steps)
    : FDestination(std::move(destination)), FRecord(record), FNames(names), FSteps(steps)
{
}

void TInstallStaging::Stage(zip::TZipFile& archive, int index)
{
    zip::TZipFile::TExtractedBeside written =
        archive.ExtractBeside(index, FDestination, [this](const zip::TExtractTarget& target, const std::string& entryName) {
            return OpenFolder(target, entryName);
        });
    if (written.File)
        Keep(archive, index, written);
}

void TInstallStaging::Keep(zip::TZipFile& archive, int index, zip::TZipFile::TExtractedBeside& written)
{
    // Where a whole file system cannot be flushed at once, each staged file reaches the
    // disk before it is closed; elsewhere all of them do in one call before the moves.
    if (!platform::TDirectoryHandle::CAN_FLUSH_FILE_SYSTEM)
        written.File->FlushToDisk();
    const std::size_t number = FSteps.Begun.size() - 1;
    TInstalledFile file;
    file.Target = NameOf(written.Target);
    file.Number = number;
    file.Staged = written.File->Mark();
    written.File->Keep();
    file.WasNew = FSteps.Begun[number].TargetMissing;
    // Told by the attributes the entry gives, not by those of the staged file, which a
    // host may add to (Wine takes a name starting with '.' for hidden).
    const zip::TZipHeader entry = archive.FileInfo(index);
    if ((entry.MadeByVersion >> 8) == zip::MADEBY_MSDOS)
        file.Refusal = platform::ReplaceRefusalOfDosAttributes(entry.ExternalAttributes & 0xFF);
    FSteps.Begun[number].Staged = file.Staged;
    const auto [place, isNew] = FStaged.try_emplace(platform::HostNameKey(file.Target), FSteps.Files.size());
    if (isNew)
        FSteps.Files.push_back(file);
    else
        FSteps.Files[place->second] = file;
    FRecord.Staged(number, file.Staged);
    KillInstallHereForTests("staged");
}

void TInstallStaging::Release() noexcept
{
    FFolder.reset();
    FFolderName.clear();
    FWay.Release();
}

zip::TZipFile::TTargetFolder TInstallStaging::OpenFolder(const zip::TExtractTarget& target,
                                                         const std::string& entryName)
{
    RefuseRecordName(target, entryName);
    RefuseFileOnTheWay(target, entryName);
    ReachFolder(target, entryName);
    zip::TZipFile::TTargetFolder folder;
    folder.Handle = FFolder;
    if (target.IsFolder)
        return folder;
    CheckTarget(target, folder);
    const std::size_t number = FSteps.Begun.size();
    const std::string name = NameOf(target);
    FSteps.Begun.push_back({name, std::nullopt, folder.TargetMissing});
    FRecord.Stage(number, name);
    folder.TemporaryName = FNames.Staged(name, number);
    return folder;
}

void TInstallStaging::ReachFolder(const zip::TExtractTarget& target, const std::string& entryName)
{
    // Held open, the folder of the entry before is the very one that was reached then; its
    // way exists, and what this install made of it is noted already.
    std::string name = JoinNames(target.Segments, FolderCount(target));
    if (FFolder && name == FFolderName)
        return;
    FFolder.reset();
    FFolderName.clear();
    NoteMissingFolders(target);
    FFolder = FWay.Open(target, entryName, true);
    FFolderName = std::move(name);
}

void TInstallStaging::RefuseFileOnTheWay(const zip::TExtractTarget& target, const std::string& entryName) const
{
    // Extracted one by one, the earlier file would stand there, and the folder could not
    // be made.
    for (std::size_t count = 1; count <= FolderCount(target); ++count) {
        if (FStaged.count(platform::HostNameKey(JoinNames(target.Segments, count))) != 0) {
            throw zip::EZipException::FromFailure(zip::TZipMessage::SZipFolderNotCreated,
                                                  platform::NotAFolderFailure(zip::JoinBelow(target.Base, target.Segments, count)),
                                                  entryName);
        }
    }
}

void TInstallStaging::NoteMissingFolders(const zip::TExtractTarget& target)
{
    // Below a missing folder every one is missing: the missing ones are the last of the
    // way, noted in one line before they are made. The folders of the way held open exist.
    const std::size_t count = FolderCount(target);
    for (std::size_t first = FWay.HeldNames(target) + 1; first <= count; ++first) {
        if (platform::PathExists(zip::JoinBelow(target.Base, target.Segments, first)))
            continue;
        const std::string way = JoinNames(target.Segments, count);
        for (std::size_t made = first; made <= count; ++made) {
            FSteps.CreatedFolders.push_back(JoinNames(target.Segments, made));
            FEmptyFolders.insert(FSteps.CreatedFolders.back());
        }
        FRecord.Folders(way, count - first + 1);
        KillInstallHereForTests("folder");
        return;
    }
}

void TInstallStaging::CheckTarget(const zip::TExtractTarget& target, zip::TZipFile::TTargetFolder& folder)
{
    const std::string& leaf = target.Segments.back();
    // Names the host takes for one (on Windows, names that differ only in case) are one
    // target.
    const auto earlier = FStaged.find(platform::HostNameKey(NameOf(target)));
    if (earlier != FStaged.end()) {
        // An earlier entry of this name will be in place first: it is what this one
        // replaces, and it may have come with attributes that forbid it. Otherwise this
        // entry takes its place, and its staged file goes.
        const TInstalledFile& staged = FSteps.Files[earlier->second];
        if (staged.Refusal != 0)
            throw platform::EFCreateError(target.Path, staged.Refusal);
        FFolder->RemoveUnusedFile(FNames.Staged(staged.Target, staged.Number));
        folder.TargetMissing = staged.WasNew;
        return;
    }
    // A folder made by this install, or the destination that was empty, holds nothing
    // else: a look would only find nothing, and a look for a missing name is not free
    // (under Wine it reads the whole folder, since any case of the name would match).
    // Should another process put a file there all the same, the move into place, which
    // never replaces, finds it and sets it aside first.
    if (FEmptyFolders.count(FFolderName) != 0) {
        folder.TargetMissing = true;
        return;
    }
    bool exists = false;
    if (const int refusal = FFolder->ReplaceRefusal(leaf, exists, folder.TargetPermissions))
        throw platform::EFCreateError(target.Path, refusal);
    if (exists)
        if (const int refusal = FFolder->InUseRefusal(leaf))
            throw platform::EFCreateError(target.Path, refusal);
    folder.TargetMissing = !exists;
}

} // namespace commands
