// The pack command: a new archive holding each source file under its file-name part.
#include "app/archive_commands.h"

#include "zip/zip_file.h"

namespace app {

namespace {

// Finishes an archive after a failure so that it holds the entries added before it; the
// failure being handled is the one reported, so a second one from closing is dropped.
void CloseAfterFailure(zip::TZipFile& archive) noexcept
{
    try {
        archive.Close();
    } catch (...) {
    }
}

} // namespace

void PackFiles(const std::string& destination, const std::vector<std::string>& sources,
               zip::TZipCompression method, zip::TZipProgressEvent onProgress)
{
    zip::TZipFile archive;
    archive.SetOnProgress(std::move(onProgress));
    archive.Open(destination, zip::zmWrite);
    try {
        for (const std::string& source : sources)
            archive.Add(source, "", method);
    } catch (...) {
        CloseAfterFailure(archive);
        throw;
    }
    // Closing writes the central directory and end record; its failure is this command's.
    archive.Close();
}

} // namespace app
