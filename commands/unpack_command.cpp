// The unpack command: every entry of an archive installed under a folder, all or nothing.
#include "commands/archive_commands.h"

#include "commands/installation.h"
#include "platform/directory_handle.h"
#include "zip/archive/zip_file.h"
#include "zip/format/zip_exception.h"

#include <memory>
#include <string>
#include <vector>

namespace commands {

namespace {

// The folder the entries go to, held for this install. A folder that cannot be made is
// reported as extraction reports it, for the first entry (an empty archive needs none).
std::unique_ptr<TInstallation> OpenInstallation(zip::TZipFile& archive, const std::string& folder)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(archive.FileCount()));
    for (const zip::TZipHeader& entry : archive.FileInfos())
        names.emplace_back(entry.FileName.begin(), entry.FileName.end());
    try {
        return std::make_unique<TInstallation>(folder, names);
    } catch (const platform::EDirectoryError& error) {
        if (archive.FileCount() == 0)
            return nullptr;
        throw zip::EZipException::FromFailure(zip::TZipMessage::SZipFolderNotCreated, error.Failure(),
                                              archive.ExtractionName(0));
    }
}

} // namespace

void UnpackArchive(const std::string& archive, const std::string& folder, zip::TZipProgressEvent onProgress,
                   std::function<void()> onPlacing, TPlacingEvent onPlaced)
{
    zip::TZipFile zipFile;
    zipFile.SetOnProgress(std::move(onProgress));
    zipFile.Open(archive, zip::zmRead);
    const std::unique_ptr<TInstallation> installation = OpenInstallation(zipFile, folder);
    if (!installation)
        return;
    const int count = zipFile.FileCount();
    for (int index = 0; index < count; ++index)
        installation->Stage(zipFile, index);
    zipFile.Close();
    if (onPlacing)
        onPlacing();
    installation->Place(std::move(onPlaced));
}

} // namespace commands
