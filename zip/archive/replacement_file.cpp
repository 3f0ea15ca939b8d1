#include "zip/archive/replacement_file.h"

#include "platform/errors.h"
#include "platform/paths.h"
#include "zip/codecs/fast_crc32.h"

#include <cstdio>
#include <string_view>

namespace zip {

namespace {

// Keeps the temporary name within the 255 bytes a file name may have.
constexpr std::size_t MAX_NAME_PART = 200;
// The temporary names one target may have: as many processes may write it at once.
constexpr int NAME_SLOTS = 16;

// The same for every run on the same target name (the CRC-32 of the whole name tells
// apart names that share their first 200 bytes), one per slot.
std::string NameTag(const std::string& targetName, int slot)
{
    const std::uint32_t crc = UpdateCrc32(0, targetName.data(), targetName.size());
    char text[16];
    if (slot == 0)
        std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
    else
        std::snprintf(text, sizeof text, "%08lx-%d", static_cast<unsigned long>(crc), slot);
    return text;
}

// Built by appending only: GCC 12 takes the insert at the front that "." + name does for
// an overlapping copy (a false -Wrestrict at -O3).
std::string NameBeside(const std::string& targetName, const std::string& tag, std::string_view suffix)
{
    const std::string_view kept = std::string_view(targetName).substr(0, MAX_NAME_PART);
    std::string name;
    name.reserve(kept.size() + tag.size() + suffix.size() + 2);
    name.append(".").append(kept).append(".").append(tag).append(suffix);
    return name;
}

constexpr std::string_view TEMPORARY_SUFFIX = ".part";

std::string TemporaryName(const std::string& targetName, const std::string& tag)
{
    return NameBeside(targetName, tag, TEMPORARY_SUFFIX);
}

// The folder part of a path, for opening the folder a target lies in.
std::string FolderOf(const std::string& targetPath)
{
    const std::string folder = platform::ExtractFilePath(targetPath);
    return folder.empty() ? std::string(".") : folder;
}

// The platform names the file it failed to create; the operator knows only the target.
[[noreturn]] void RaiseCreateErrorForTarget(const std::string& targetPath, const platform::TSystemFailure& failure)
{
    throw platform::EFCreateError(platform::FailureFor(targetPath, failure));
}

platform::TDirectoryHandle OpenFolderOf(const std::string& targetPath)
{
    try {
        return platform::TDirectoryHandle::Open(FolderOf(targetPath), false);
    } catch (const platform::EDirectoryError& error) {
        RaiseCreateErrorForTarget(targetPath, error.Failure());
    }
}

} // namespace

TReplacementFile::TReplacementFile(std::string targetPath)
    : FFolder(std::make_shared<const platform::TDirectoryHandle>(OpenFolderOf(targetPath))),
      FTargetName(platform::ExtractFileName(targetPath)), FTargetPath(platform::ExpandFileName(targetPath))
{
    CreateTemporaryFile();
    FFolder->TakeOverPermissions(*FStream, FTargetName);
}

TReplacementFile::TReplacementFile(std::shared_ptr<const platform::TDirectoryHandle> folder, std::string targetName,
                                   std::string targetPath, bool targetMissing, std::string temporaryName,
                                   const std::optional<platform::TFilePermissions>& targetPermissions)
    : FFolder(std::move(folder)), FTargetName(std::move(targetName)), FTargetPath(std::move(targetPath))
{
    if (temporaryName.empty())
        CreateTemporaryFile();
    else
        CreateNamedTemporaryFile(std::move(temporaryName));
    if (targetPermissions)
        FFolder->TakeOverPermissions(*FStream, *targetPermissions);
    else if (!targetMissing)
        FFolder->TakeOverPermissions(*FStream, FTargetName);
}

TReplacementFile::~TReplacementFile()
{
    // Removed while still held: closed first, the name could meanwhile pass to another
    // process, whose file would be removed instead.
    if (!FReplaced && FStream)
        FFolder->RemoveHeldFile(*FStream, FTemporaryName);
}

void TReplacementFile::CreateTemporaryFile()
{
    // The names of this target in turn: a name held by a live process is passed by, a
    // leftover of a killed run is removed and the name taken over, so that leftovers of
    // a target never outnumber its names.
    for (int slot = 0; slot < NAME_SLOTS; ++slot) {
        const std::string candidate = TemporaryName(FTargetName, NameTag(FTargetName, slot));
        for (int attempt = 0; attempt < 2 && !FStream; ++attempt) {
            try {
                FStream = FFolder->CreateNewFile(candidate);
            } catch (const platform::EFCreateError& error) {
                RaiseCreateErrorForTarget(FTargetPath, error.Failure());
            }
            if (!FStream && !FFolder->RemoveUnusedFile(candidate))
                break;
        }
        if (FStream) {
            FTemporaryName = candidate;
            return;
        }
    }
    throw platform::EFCreateError(platform::FileExistsFailure(FTargetPath));
}

void TReplacementFile::CreateNamedTemporaryFile(std::string name)
{
    try {
        FStream = FFolder->CreateOwnNewFile(name);
    } catch (const platform::EFCreateError& error) {
        RaiseCreateErrorForTarget(FTargetPath, error.Failure());
    }
    if (!FStream)
        throw platform::EFCreateError(platform::FileExistsFailure(FTargetPath));
    FTemporaryName = std::move(name);
}

void TReplacementFile::FlushFolder()
{
    FFolder->FlushToDisk();
}

void TReplacementFile::FlushToDisk()
{
    if (FStream)
        FStream->FlushToDisk();
}

std::string TReplacementFile::Keep()
{
    FReplaced = true;
    FStream.reset();
    return FTemporaryName;
}

void TReplacementFile::ReplaceTarget()
{
    // Renamed while still held, and only then closed: until it has the target's name, no
    // other process can take the file for a leftover and remove it.
    try {
        FFolder->RenameHeldFile(*FStream, FTemporaryName, FTargetName);
    } catch (const platform::EFCreateError& error) {
        RaiseCreateErrorForTarget(FTargetPath, error.Failure());
    }
    FReplaced = true;
    FStream.reset();
}

bool IsTemporaryNameOf(const std::string& name, const std::string& targetName)
{
    if (!name.ends_with(TEMPORARY_SUFFIX))
        return false;
    for (int slot = 0; slot < NAME_SLOTS; ++slot)
        if (name == TemporaryName(targetName, NameTag(targetName, slot)))
            return true;
    return false;
}

} // namespace zip
