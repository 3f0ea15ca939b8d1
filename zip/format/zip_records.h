// The on-disk ZIP records (local header, central header, end record), the in-memory
// entry header, and the compression method numbers with their display names.
#pragma once

#include "platform/stream.h"
#include "zip/format/byte_cursor.h"

#include <cstdint>
#include <string>

namespace zip {

using platform::TBytes;

inline constexpr std::uint32_t SIGNATURE_LOCALHEADER = 0x04034B50;
inline constexpr std::uint32_t SIGNATURE_CENTRALHEADER = 0x02014B50;
inline constexpr std::uint32_t SIGNATURE_ZIPENDOFHEADER = 0x06054B50;
// The ZIP64 end record and its locator, which some tools write between the central
// directory and the end record even when every value fits the end record.
inline constexpr std::uint32_t SIGNATURE_ZIP64ENDOFHEADER = 0x06064B50;
inline constexpr std::uint32_t SIGNATURE_ZIP64ENDLOCATOR = 0x07064B50;

inline constexpr std::size_t SIGNATURE_SIZE = 4;
inline constexpr std::size_t LOCALHEADER_SIZE = 30;   // + name + extra field
inline constexpr std::size_t CENTRALHEADER_SIZE = 46; // + name + extra field + comment
inline constexpr std::size_t ENDOFHEADER_SIZE = 22;   // + comment
inline constexpr std::size_t ZIP64ENDOFHEADER_SIZE = 56; // + extensible data
inline constexpr std::size_t ZIP64ENDLOCATOR_SIZE = 20;
// A ZIP64 end record's own size field counts the bytes after itself: all but these 12.
inline constexpr std::size_t ZIP64ENDOFHEADER_LEADING_SIZE = 12;
// The part of a local header rewritten once the entry's data is written: offsets 4 to 29.
inline constexpr std::size_t LOCALHEADER_PATCH_OFFSET = 4;
inline constexpr std::size_t LOCALHEADER_PATCH_SIZE = 26;

inline constexpr std::uint8_t MADEBY_MSDOS = 0;
inline constexpr std::uint8_t MADEBY_UNIX = 3;
inline constexpr std::uint16_t ZIP_VERSION_20 = 20;

inline constexpr std::uint16_t FLAG_ENCRYPTED = 0x0001;
inline constexpr std::uint16_t FLAG_DATA_DESCRIPTOR = 0x0008;
inline constexpr std::uint16_t FLAG_UTF8 = 0x0800;

inline constexpr std::size_t MAX_ZIP_COMMENT = 65535;
// The end record counts entries in 16 bits.
inline constexpr std::size_t MAX_ZIP_ENTRIES = 65535;

enum TZipCompression : std::uint8_t {
    zcStored = 0,
    zcShrunk = 1,
    zcReduce1 = 2,
    zcReduce2 = 3,
    zcReduce3 = 4,
    zcReduce4 = 5,
    zcImplode = 6,
    zcTokenize = 7,
    zcDeflate = 8,
    zcDeflate64 = 9,
    zcPKImplode = 10,
    zcBZIP2 = 12,
    zcLZMA = 14,
    zcTERSE = 18,
    zcLZ77 = 19,
    zcWavePack = 97,
    zcPPMdI1 = 98,
};

// The display name for a method number, taken modulo 128; "Unknown" where none is known.
std::string TZipCompressionToString(unsigned method);

// One entry, mirroring its central directory record.
struct TZipHeader {
    std::uint16_t MadeByVersion = 0;
    std::uint16_t RequiredVersion = 0;
    std::uint16_t Flag = 0;
    std::uint16_t CompressionMethod = 0;
    std::uint32_t ModifiedDateTime = 0;
    std::uint32_t CRC32 = 0;
    std::uint32_t CompressedSize = 0;
    std::uint32_t UncompressedSize = 0;
    std::uint16_t FileNameLength = 0;
    std::uint16_t ExtraFieldLength = 0;
    std::uint16_t FileCommentLength = 0;
    std::uint16_t DiskNumberStart = 0;
    std::uint16_t InternalAttributes = 0;
    std::uint32_t ExternalAttributes = 0;
    std::uint32_t LocalHeaderOffset = 0;
    TBytes FileName;
    TBytes ExtraField;
    TBytes FileComment;

    bool UTF8Support() const { return (Flag & FLAG_UTF8) != 0; }
    void SetUTF8Support(bool value)
    {
        Flag = value ? static_cast<std::uint16_t>(Flag | FLAG_UTF8) : static_cast<std::uint16_t>(Flag & 0xF7FF);
    }

    bool operator==(const TZipHeader&) const = default;
};

// The end of central directory record without its signature.
struct TZipEndOfCentralHeader {
    std::uint16_t DiskNumber = 0;
    std::uint16_t CentralDirStartDisk = 0;
    std::uint16_t NumEntriesThisDisk = 0;
    std::uint16_t CentralDirEntries = 0;
    std::uint32_t CentralDirSize = 0;
    std::uint32_t CentralDirOffset = 0;
    std::uint16_t CommentLength = 0;
};

// The ZIP64 end record without its signature (its extensible data is not read).
struct TZip64EndOfCentralHeader {
    std::uint64_t RecordSize = 0; // bytes of the record after this field
    std::uint16_t MadeByVersion = 0;
    std::uint16_t RequiredVersion = 0;
    std::uint32_t DiskNumber = 0;
    std::uint32_t CentralDirStartDisk = 0;
    std::uint64_t NumEntriesThisDisk = 0;
    std::uint64_t CentralDirEntries = 0;
    std::uint64_t CentralDirSize = 0;
    std::uint64_t CentralDirOffset = 0;
};

// The ZIP64 end record locator without its signature.
struct TZip64EndLocator {
    std::uint32_t Zip64EndDisk = 0;
    std::uint64_t Zip64EndOffset = 0;
    std::uint32_t TotalDisks = 0;
};

// Local header: signature, fixed fields as the header holds them, name, extra field.
TBytes EncodeLocalHeader(const TZipHeader& header);
// The 26 bytes at offsets 4..29 of a local header, rewritten once sizes and CRC are known.
TBytes EncodeLocalHeaderPatch(const TZipHeader& header);
// The 26 fixed bytes that follow a local header's signature, into header.
void DecodeLocalHeaderFixed(const std::uint8_t* bytes, TZipHeader& header);
// The same from a cursor, which tells through Ok() whether the fields were all there.
void DecodeLocalHeaderFixed(TByteReader& in, TZipHeader& header);
// A record's 4-byte signature.
std::uint32_t DecodeSignature(const std::uint8_t* bytes);

// Central record: signature, fixed fields, name, extra field, comment (arrays written
// when their length fields are not 0).
TBytes EncodeCentralHeader(const TZipHeader& header);
// The 42 fixed bytes that follow a central record's signature, into header.
void DecodeCentralHeaderFixed(const std::uint8_t* bytes, TZipHeader& header);

// End record with its signature, then the comment bytes.
TBytes EncodeEndOfCentralHeader(const TZipEndOfCentralHeader& record, const TBytes& comment);
// The 18 bytes that follow the end signature.
TZipEndOfCentralHeader DecodeEndOfCentralHeader(const std::uint8_t* bytes);
// The 52 bytes that follow the ZIP64 end record's signature.
TZip64EndOfCentralHeader DecodeZip64EndOfCentralHeader(const std::uint8_t* bytes);
// The 16 bytes that follow the ZIP64 locator's signature.
TZip64EndLocator DecodeZip64EndLocator(const std::uint8_t* bytes);

inline constexpr std::size_t LOCALHEADER_FIXED_SIZE = LOCALHEADER_SIZE - 4;
inline constexpr std::size_t CENTRALHEADER_FIXED_SIZE = CENTRALHEADER_SIZE - 4;
inline constexpr std::size_t ENDOFHEADER_FIXED_SIZE = ENDOFHEADER_SIZE - 4;
inline constexpr std::size_t ZIP64ENDOFHEADER_FIXED_SIZE = ZIP64ENDOFHEADER_SIZE - 4;
inline constexpr std::size_t ZIP64ENDLOCATOR_FIXED_SIZE = ZIP64ENDLOCATOR_SIZE - 4;

} // namespace zip
