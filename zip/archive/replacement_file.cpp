#include "zip/archive/replacement_file.h"

#include "platform/errors.h"
#include "platform/paths.h"

#include <cstdio>
#include <random>
#include <string_view>
#include <zlib.h>

namespace zip {

namespace {

// Keeps the temporary name within the 255 bytes a file name may have.
constexpr std::size_t MAX_NAME_PART = 200;
constexpr int NAME_ATTEMPTS = 16;

std::string RandomTag()
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
    return text;
}

// The same for every run on the same target name (the CRC-32 of the whole name tells
// apart names that share their first 200 bytes).
std::string NameTag(const std::string& targetName)
{
    const auto crc = ::crc32(0, reinterpret_cast<const Bytef*>(targetName.data()), static_cast<uInt>(targetName.size()));
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
    return text;
}

// Built by appending only: GCC 12 takes the insert at the front that "." + name does for
// an overlapping copy (a false -Wrestrict at -O3).
std::string TemporaryName(const std::string& targetName, const std::string& tag)
{
    const std::string_view kept = std::string_view(targetName).substr(0, MAX_NAME_PART);
    std::string name;
    name.reserve(kept.size() + tag.size() + 7);
    name.append(".").append(kept).append(".").append(tag).append(".part");
    return name;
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
    : FFolder(OpenFolderOf(targetPath)), FTargetName(platform::ExtractFileName(targetPath)),
      FTargetPath(platform::ExpandFileName(targetPath))
{
    CreateTemporaryFile();
    FFolder.TakeOverPermissions(*FStream, FTargetName);
}

TReplacementFile::TReplacementFile(platform::TDirectoryHandle folder, std::string targetName, std::string targetPath)
    : FFolder(std::move(folder)), FTargetName(std::move(targetName)), FTargetPath(std::move(targetPath))
{
    CreateTemporaryFile();
    FFolder.TakeOverPermissions(*FStream, FTargetName);
}

TReplacementFile::~TReplacementFile()
{
    FStream.reset();
    if (!FReplaced && !FTemporaryName.empty())
        FFolder.RemoveFile(FTemporaryName);
}

void TReplacementFile::CreateTemporaryFile()
{
    // The name of this target first, taking over a leftover of a killed run; random
    // names only when a live process is writing under that name.
    std::string candidate = TemporaryName(FTargetName, NameTag(FTargetName));
    bool leftoverRemoved = false;
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        try {
            FStream = FFolder.CreateNewFile(candidate);
        } catch (const platform::EFCreateError& error) {
            RaiseCreateErrorForTarget(FTargetPath, error.Failure());
        }
        if (FStream) {
            FTemporaryName = candidate;
            return;
        }
        if (!leftoverRemoved && attempt == 0 && FFolder.RemoveUnusedFile(candidate)) {
            leftoverRemoved = true;
            continue;
        }
        candidate = TemporaryName(FTargetName, RandomTag());
    }
    throw platform::EFCreateError(platform::FileExistsFailure(FTargetPath));
}

void TReplacementFile::FlushToDisk()
{
    if (FStream)
        FStream->FlushToDisk();
}

void TReplacementFile::ReplaceTarget()
{
    FStream.reset();
    try {
        FFolder.Rename(FTemporaryName, FTargetName);
    } catch (const platform::EFCreateError& error) {
        RaiseCreateErrorForTarget(FTargetPath, error.Failure());
    }
    FReplaced = true;
}

} // namespace zip
