// The unpack command: every entry of an archive extracted under a folder.
#include "commands/archive_commands.h"

#include "zip/archive/zip_file.h"

namespace commands {

void UnpackArchive(const std::string& archive, const std::string& folder, zip::TZipProgressEvent onProgress)
{
    zip::TZipFile zipFile;
    zipFile.SetOnProgress(std::move(onProgress));
    zipFile.Open(archive, zip::zmRead);
    zipFile.ExtractAll(folder);
    zipFile.Close();
}

} // namespace commands
