/*
 * Lays out a ZIP archive in memory: each entry's local header and data, then the central
 * directory, then the end record. One header per entry serves both places: it is filled with the
 * shared fields, encoded as the local header, then given its central extra field and comment and
 * kept until all data is written. The bytes come from the zip module's own record encoders. Values
 * are not checked against each other, so an entry can contradict itself on purpose.
 */
#include "support/archive_builder.h"

#include "zip/zip_records.h"

#include <zlib.h>

namespace testing_support {

using platform::TBytes;

namespace {

zip::TZipHeader HeaderFor(const TRawEntry& entry)
{
    zip::TZipHeader header;
    header.MadeByVersion = entry.MadeByVersion;
    header.RequiredVersion = 20;
    header.Flag = entry.Flag;
    header.CompressionMethod = entry.Method;
    header.ModifiedDateTime = entry.ModifiedDateTime;
    // The computed CRC covers the bytes as stored, which is the content's CRC only for
    // uncompressed data. An entry holding compressed data has to set OverrideSizes and give its
    // own values.
    header.CRC32 = entry.OverrideSizes
                       ? entry.CRC32
                       : static_cast<std::uint32_t>(::crc32(0, entry.Data.data(), static_cast<uInt>(entry.Data.size())));
    // Not subject to the override: it is the real length of the data in every case.
    header.CompressedSize = static_cast<std::uint32_t>(entry.Data.size());
    header.UncompressedSize = entry.OverrideSizes ? entry.UncompressedSize : header.CompressedSize;
    header.FileName = entry.Name;
    header.FileNameLength = static_cast<std::uint16_t>(entry.Name.size());
    header.ExternalAttributes = entry.ExternalAttributes;
    return header;
}

} // namespace

TBytes BuildArchive(const std::vector<TRawEntry>& entries, const TBytes& comment)
{
    TBytes archive;
    std::vector<zip::TZipHeader> central;
    for (const auto& entry : entries) {
        zip::TZipHeader header = HeaderFor(entry);
        // Has to be read before the header is appended, while the archive's size is still the
        // position where this entry starts; the first entry gets 0.
        header.LocalHeaderOffset = static_cast<std::uint32_t>(archive.size());
        header.ExtraField = entry.LocalExtra;
        header.ExtraFieldLength = static_cast<std::uint16_t>(entry.LocalExtra.size());
        const TBytes local = zip::EncodeLocalHeader(header);
        archive.insert(archive.end(), local.begin(), local.end());
        archive.insert(archive.end(), entry.Data.begin(), entry.Data.end());
        // The local header is already encoded, so these changes reach the central record only.
        header.ExtraField = entry.CentralExtra;
        header.ExtraFieldLength = static_cast<std::uint16_t>(entry.CentralExtra.size());
        header.FileComment = entry.Comment;
        header.FileCommentLength = static_cast<std::uint16_t>(entry.Comment.size());
        central.push_back(header);
    }
    const std::size_t directoryStart = archive.size();
    for (const auto& header : central) {
        const TBytes record = zip::EncodeCentralHeader(header);
        archive.insert(archive.end(), record.begin(), record.end());
    }
    zip::TZipEndOfCentralHeader end;
    end.NumEntriesThisDisk = end.CentralDirEntries = static_cast<std::uint16_t>(central.size());
    // Worked out before the end record is appended, so it covers the central records alone.
    end.CentralDirSize = static_cast<std::uint32_t>(archive.size() - directoryStart);
    end.CentralDirOffset = static_cast<std::uint32_t>(directoryStart);
    end.CommentLength = static_cast<std::uint16_t>(comment.size());
    const TBytes record = zip::EncodeEndOfCentralHeader(end, comment);
    archive.insert(archive.end(), record.begin(), record.end());
    return archive;
}

TRawEntry StoredEntry(const std::string& name, const std::string& data)
{
    TRawEntry entry;
    entry.Name.assign(name.begin(), name.end());
    entry.Data.assign(data.begin(), data.end());
    return entry;
}

} // namespace testing_support
