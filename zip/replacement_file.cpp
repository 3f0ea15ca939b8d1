#include "zip/replacement_file.h"

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/system_error_text.h"
#include "platform/text_format.h"

#include <cerrno>
#include <cstdio>
#include <random>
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

std::string TemporaryName(const std::string& targetName, const std::string& tag)
{
    return "." + targetName.substr(0, MAX_NAME_PART) + "." + tag + ".part";
}

// The folder part of a path, for opening the folder a target lies in.
std::string FolderOf(const std::string& targetPath)
{
    const std::string folder = platform::ExtractFilePath(targetPath);
    return folder.empty() ? std::string(".") : folder;
}

// The platform names the file it failed to create; the operator knows only the target.
[[noreturn]] void RaiseCreateErrorForTarget(const std::string& targetPath, const std::string& temporaryPath,
                                            const platform::EFCreateError& error)
{
    const std::string prefix = platform::FormatText(platform::SFCreateErrorEx, temporaryPath, "");
    const std::string message = error.what();
    if (!message.starts_with(prefix))
        throw error;
    throw platform::EFCreateError(
        platform::FormatText(platform::SFCreateErrorEx, targetPath, message.substr(prefix.size())));
}

platform::TDirectoryHandle OpenFolderOf(const std::string& targetPath)
{
    try {
        return platform::TDirectoryHandle::Open(FolderOf(targetPath), false);
    } catch (const platform::EDirectoryError& error) {
        throw platform::EFCreateError(
            platform::FormatText(platform::SFCreateErrorEx, platform::ExpandFileName(targetPath), error.Reason()));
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
            RaiseCreateErrorForTarget(FTargetPath, FFolder.ChildPath(candidate), error);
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
    throw platform::EFCreateError(
        platform::FormatText(platform::SFCreateErrorEx, FTargetPath, platform::SystemErrorText(EEXIST)));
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
        RaiseCreateErrorForTarget(FTargetPath, FFolder.ChildPath(FTargetName), error);
    }
    FReplaced = true;
}

} // namespace zip
