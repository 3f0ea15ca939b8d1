// compactador-cli list ARCHIVE: one TAB-separated line per entry, in directory order, each
// entry named as unpack writes it.
#include "cli/commands.h"
#include "cli/output_names.h"
#include "platform/errors.h"
#include "zip/format/dos_date_time.h"
#include "zip/archive/zip_file.h"

#include <cstdio>
#include <iostream>
#include <optional>

namespace cli {

namespace {

std::string FormatPackedDate(std::uint32_t packed)
{
    platform::TDateTime local;
    if (!zip::WinFileDateToDateTime(packed, local))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.Year, local.Month, local.Day, local.Hour,
                  local.Minute, local.Second);
    return text;
}

std::string FormatCrc(std::uint32_t crc)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

} // namespace

int RunList(const TArguments& args)
{
    if (args.size() != 1)
        throw EUsageError("list takes one ARCHIVE");
    zip::TZipFile archive;
    archive.Open(args[0], zip::zmRead);
    const std::vector<zip::TZipHeader> headers = archive.FileInfos();
    std::optional<std::string> nameFailure;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const zip::TZipHeader& header = headers[i];
        const std::string name = ShownEntryName(archive, static_cast<int>(i), nameFailure);
        std::cout << header.UncompressedSize << '\t' << header.CompressedSize << '\t'
                  << zip::TZipCompressionToString(header.CompressionMethod) << '\t'
                  << FormatPackedDate(header.ModifiedDateTime) << '\t' << FormatCrc(header.CRC32) << '\t'
                  << EscapeForOutput(name) << '\n';
    }
    archive.Close();
    // Every entry is listed; a name that could not be told is reported after them.
    if (nameFailure)
        throw platform::EError(*nameFailure);
    return 0;
}

} // namespace cli
