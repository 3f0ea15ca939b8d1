// The bytes each archive command will handle, for showing its progress.
#include "commands/archive_commands.h"

#include "commands/pack_tree_filter.h"
#include "platform/file_system.h"
#include "zip/archive/pack_items.h"
#include "zip/archive/zip_file.h"

namespace commands {

std::int64_t BytesToPack(const std::vector<std::string>& sources, const std::string& destination)
{
    std::int64_t total = 0;
    for (const zip::TPackItem& item : zip::PackItemsOf(sources, TreeFilterFor(destination))) {
        if (item.Kind != zip::TPackItem::TKind::File)
            continue;
        // Through the platform: the names are UTF-8, which the host's narrow calls may not be.
        total += platform::FileSizeOf(item.Path).value_or(0);
    }
    return total;
}

std::int64_t BytesToUnpack(const std::string& archive)
{
    // Only a guide: an archive that cannot be read reports 0 here and fails in the
    // command itself with the message that belongs to it.
    try {
        zip::TZipFile zipFile;
        zipFile.Open(archive, zip::zmRead);
        std::int64_t total = 0;
        for (const zip::TZipHeader& header : zipFile.FileInfos())
            total += header.UncompressedSize;
        return total;
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace commands
