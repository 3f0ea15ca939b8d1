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

TUnpackSize SizeToUnpack(const std::string& archive)
{
    // Only a guide: an archive that cannot be read reports nothing here and fails in the
    // command itself with the message that belongs to it.
    try {
        zip::TZipFile zipFile;
        zipFile.Open(archive, zip::zmRead);
        TUnpackSize size;
        for (const zip::TZipHeader& header : zipFile.FileInfos()) {
            size.Bytes += header.UncompressedSize;
            // A folder entry is made, not moved into place.
            const bool folder = !header.FileName.empty() && (header.FileName.back() == '/' || header.FileName.back() == '\\');
            if (!folder)
                ++size.Files;
        }
        return size;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace commands
