// Builds ZIP archives byte by byte, independently of the engine's own record encoders,
// so that tests can make exactly the archive a case needs: hostile names, wrong sizes or
// CRCs, odd flags and extra fields, broken signatures.
#pragma once

#include "platform/stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

namespace testing_support {

// 2021-03-04 05:06:08 in the MS-DOS packed form.
inline constexpr std::uint32_t SAMPLE_DOS_DATE_TIME =
    (41u << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | (8u >> 1);
inline constexpr std::uint16_t MADE_BY_UNIX = 0x0314;  // Unix host, version 2.0
inline constexpr std::uint16_t MADE_BY_MSDOS = 0x0014; // MS-DOS host, version 2.0

struct TRawEntry {
    std::string Name;      // name bytes, written in both headers
    platform::TBytes Data; // the bytes after the local header, as stored
    std::uint16_t Method = 0;
    std::uint16_t Flag = 0;
    std::uint32_t Crc = 0;
    std::uint32_t CompressedSize = 0;
    std::uint32_t UncompressedSize = 0;
    std::uint32_t DosDateTime = SAMPLE_DOS_DATE_TIME;
    std::uint16_t MadeBy = MADE_BY_UNIX;
    std::uint32_t ExternalAttributes = 0;
    platform::TBytes LocalExtra;
    platform::TBytes CentralExtra;
    std::string Comment; // the entry's comment bytes
    std::uint32_t LocalSignature = 0x04034B50;
    // When set, the entry has no local header or data of its own: its directory record
    // points at this offset (inside what other entries wrote), as zip bombs do.
    std::optional<std::uint32_t> CentralOffset;
};

inline std::uint32_t Crc32Of(const platform::TBytes& bytes)
{
    return static_cast<std::uint32_t>(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

inline platform::TBytes RawDeflate(const platform::TBytes& plain)
{
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    platform::TBytes out(deflateBound(&zs, static_cast<uLong>(plain.size())));
    zs.next_in = const_cast<Bytef*>(plain.data());
    zs.avail_in = static_cast<uInt>(plain.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

inline TRawEntry StoredEntry(const std::string& name, const platform::TBytes& content)
{
    TRawEntry entry;
    entry.Name = name;
    entry.Data = content;
    entry.Crc = Crc32Of(content);
    entry.CompressedSize = entry.UncompressedSize = static_cast<std::uint32_t>(content.size());
    return entry;
}

inline TRawEntry StoredEntry(const std::string& name, const std::string& content)
{
    return StoredEntry(name, platform::TBytes(content.begin(), content.end()));
}

inline TRawEntry DeflatedEntry(const std::string& name, const platform::TBytes& content)
{
    TRawEntry entry = StoredEntry(name, content);
    entry.Method = 8;
    entry.Data = RawDeflate(content);
    entry.CompressedSize = static_cast<std::uint32_t>(entry.Data.size());
    return entry;
}

inline TRawEntry DeflatedEntry(const std::string& name, const std::string& content)
{
    return DeflatedEntry(name, platform::TBytes(content.begin(), content.end()));
}

inline void Put16(platform::TBytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void Put32(platform::TBytes& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

inline void PutBytes(platform::TBytes& out, const platform::TBytes& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void PutText(platform::TBytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// An Info-ZIP Unicode path extra block (tag 0x7075) for an entry whose raw name is rawName.
inline platform::TBytes UnicodePathField(const std::string& rawName, const std::string& utf8Name)
{
    platform::TBytes field;
    Put16(field, 0x7075);
    Put16(field, static_cast<std::uint32_t>(5 + utf8Name.size()));
    field.push_back(1);
    Put32(field, Crc32Of(platform::TBytes(rawName.begin(), rawName.end())));
    PutText(field, utf8Name);
    return field;
}

// One entry's local header with its data (and a data descriptor when bit 3 is set, in
// which case the local header carries zero sizes and CRC).
inline platform::TBytes LocalRecord(const TRawEntry& e)
{
    platform::TBytes out;
    const bool descriptor = (e.Flag & 0x0008) != 0;
    Put32(out, e.LocalSignature);
    Put16(out, 20);
    Put16(out, e.Flag);
    Put16(out, e.Method);
    Put32(out, e.DosDateTime);
    Put32(out, descriptor ? 0 : e.Crc);
    Put32(out, descriptor ? 0 : e.CompressedSize);
    Put32(out, descriptor ? 0 : e.UncompressedSize);
    Put16(out, static_cast<std::uint32_t>(e.Name.size()));
    Put16(out, static_cast<std::uint32_t>(e.LocalExtra.size()));
    PutText(out, e.Name);
    PutBytes(out, e.LocalExtra);
    PutBytes(out, e.Data);
    if (descriptor) {
        Put32(out, 0x08074B50);
        Put32(out, e.Crc);
        Put32(out, e.CompressedSize);
        Put32(out, e.UncompressedSize);
    }
    return out;
}

// The fields of an end record after its signature, as written.
struct TRawEndRecord {
    std::uint16_t ThisDiskEntries = 0;
    std::uint16_t Entries = 0;
    std::uint32_t DirectorySize = 0;
    std::uint32_t DirectoryOffset = 0;
    std::string Comment;
};

inline void Put64(platform::TBytes& out, std::uint64_t value)
{
    Put32(out, static_cast<std::uint32_t>(value));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

// The end record: signature, the two disk numbers (0), the entry counts, the directory's
// size and offset, the comment's length and the comment.
inline platform::TBytes EndRecord(const TRawEndRecord& end)
{
    platform::TBytes out;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, end.ThisDiskEntries);
    Put16(out, end.Entries);
    Put32(out, end.DirectorySize);
    Put32(out, end.DirectoryOffset);
    Put16(out, static_cast<std::uint32_t>(end.Comment.size()));
    PutText(out, end.Comment);
    return out;
}

// A ZIP64 end record placed at offset `at`, without extensible data, repeating the end
// record's counts, size and offset, followed by its locator pointing back at it.
inline platform::TBytes Zip64EndRecords(const TRawEndRecord& end, std::uint64_t at)
{
    platform::TBytes out;
    Put32(out, 0x06064B50);
    Put64(out, 44); // the bytes after this field
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, end.ThisDiskEntries);
    Put64(out, end.Entries);
    Put64(out, end.DirectorySize);
    Put64(out, end.DirectoryOffset);
    Put32(out, 0x07064B50);
    Put32(out, 0);
    Put64(out, at);
    Put32(out, 1);
    return out;
}

// An archive in the parts BuildArchive lays out one after the other, for tests that put
// them together otherwise: counts that hide entries, bytes before the end record.
struct TRawArchive {
    platform::TBytes Prefix;    // bytes before the archive, e.g. a self-extractor's program
    platform::TBytes Records;   // the local records with their data
    platform::TBytes Directory; // the central records
    platform::TBytes BeforeEnd; // bytes between the directory and the end record
    TRawEndRecord End;

    platform::TBytes Bytes() const
    {
        platform::TBytes out = Prefix;
        PutBytes(out, Records);
        PutBytes(out, Directory);
        PutBytes(out, BeforeEnd);
        PutBytes(out, EndRecord(End));
        return out;
    }
};

// One central record, pointing at the local header at offset.
inline platform::TBytes CentralRecord(const TRawEntry& e, std::uint32_t offset)
{
    platform::TBytes out;
    Put32(out, 0x02014B50);
    Put16(out, e.MadeBy);
    Put16(out, 20);
    Put16(out, e.Flag);
    Put16(out, e.Method);
    Put32(out, e.DosDateTime);
    Put32(out, e.Crc);
    Put32(out, e.CompressedSize);
    Put32(out, e.UncompressedSize);
    Put16(out, static_cast<std::uint32_t>(e.Name.size()));
    Put16(out, static_cast<std::uint32_t>(e.CentralExtra.size()));
    Put16(out, static_cast<std::uint32_t>(e.Comment.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, e.ExternalAttributes);
    Put32(out, offset);
    PutText(out, e.Name);
    PutBytes(out, e.CentralExtra);
    PutText(out, e.Comment);
    return out;
}

// The local records of the entries, then the central directory and the end record with
// the comment, after prefix; offsets count from the start of the file, prefix included.
inline TRawArchive BuildArchiveParts(const std::vector<TRawEntry>& entries, const std::string& comment = "",
                                     const platform::TBytes& prefix = {})
{
    TRawArchive archive;
    archive.Prefix = prefix;
    std::vector<std::uint32_t> offsets;
    for (const auto& e : entries) {
        if (e.CentralOffset) {
            offsets.push_back(*e.CentralOffset);
            continue;
        }
        offsets.push_back(static_cast<std::uint32_t>(prefix.size() + archive.Records.size()));
        PutBytes(archive.Records, LocalRecord(e));
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        PutBytes(archive.Directory, CentralRecord(entries[i], offsets[i]));
    archive.End.ThisDiskEntries = archive.End.Entries = static_cast<std::uint16_t>(entries.size());
    archive.End.DirectorySize = static_cast<std::uint32_t>(archive.Directory.size());
    archive.End.DirectoryOffset = static_cast<std::uint32_t>(prefix.size() + archive.Records.size());
    archive.End.Comment = comment;
    return archive;
}

inline platform::TBytes BuildArchive(const std::vector<TRawEntry>& entries, const std::string& comment = "")
{
    return BuildArchiveParts(entries, comment).Bytes();
}

} // namespace testing_support
