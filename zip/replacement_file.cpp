#include "zip/replacement_file.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/system_error_text.h"
#include "platform/text_format.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zip {

namespace {

// Keeps the temporary name within the 255 bytes a file name may have.
constexpr std::size_t MAX_NAME_PART = 200;
constexpr int NAME_ATTEMPTS = 16;

std::string RandomSuffix()
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
    return text;
}

std::string TemporaryPathFor(const std::string& targetPath)
{
    const std::string name = platform::ExtractFileName(targetPath).substr(0, MAX_NAME_PART);
    return platform::ExtractFilePath(targetPath) + "." + name + "." + RandomSuffix() + ".part";
}

bool PathIsTaken(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

[[noreturn]] void RaiseCreateError(const std::string& targetPath, const std::string& reason)
{
    throw platform::EFCreateError(
        platform::FormatText(platform::SFCreateErrorEx, platform::ExpandFileName(targetPath), reason));
}

// The platform names the file it failed to create; the operator knows only the target.
[[noreturn]] void RaiseCreateErrorForTarget(const std::string& targetPath, const std::string& temporaryPath,
                                            const platform::EFCreateError& error)
{
    const std::string prefix =
        platform::FormatText(platform::SFCreateErrorEx, platform::ExpandFileName(temporaryPath), "");
    const std::string message = error.what();
    if (!message.starts_with(prefix))
        throw error;
    RaiseCreateError(targetPath, message.substr(prefix.size()));
}

} // namespace

TReplacementFile::TReplacementFile(std::string targetPath) : FTargetPath(std::move(targetPath))
{
    CreateTemporaryFile();
    KeepPermissionsOfTarget();
}

TReplacementFile::~TReplacementFile()
{
    FStream.reset();
    if (!FReplaced && !FTemporaryPath.empty())
        ::unlink(FTemporaryPath.c_str());
}

void TReplacementFile::CreateTemporaryFile()
{
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        const std::string candidate = TemporaryPathFor(FTargetPath);
        if (PathIsTaken(candidate))
            continue;
        try {
            FStream = std::make_unique<platform::TFileStream>(candidate, platform::TFileOpenMode::fmCreateExclusive);
        } catch (const platform::EFCreateError& error) {
            RaiseCreateErrorForTarget(FTargetPath, candidate, error);
        }
        FTemporaryPath = candidate;
        return;
    }
    RaiseCreateError(FTargetPath, platform::SystemErrorText(EEXIST));
}

void TReplacementFile::KeepPermissionsOfTarget()
{
    struct stat target {};
    if (::stat(FTargetPath.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
        return;
    // Owner first: changing the owner clears set-id bits, which fchmod does not restore
    // on purpose (only the plain permission bits are taken over).
    if (::fchown(FStream->Handle(), target.st_uid, target.st_gid) != 0) {
        // Only a privileged process may give a file away; the new file stays ours.
    }
    ::fchmod(FStream->Handle(), target.st_mode & 0777);
}

void TReplacementFile::FlushToDisk()
{
    if (FStream)
        FStream->FlushToDisk();
}

void TReplacementFile::ReplaceTarget()
{
    FStream.reset();
    platform::MoveFileReplacing(FTemporaryPath, FTargetPath);
    FReplaced = true;
}

} // namespace zip
