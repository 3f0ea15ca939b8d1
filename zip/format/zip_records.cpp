/*
 * Converts ZIP headers and end records between structs and their little-endian bytes, field by
 * field in the order they have in the archive. Encoders start with the signature, except for the
 * local header patch; record decoders expect it to be consumed already and begin with the field
 * after it. Decoders neither report a short buffer nor judge a value, so the caller must supply
 * the whole fixed part and check the fields. Length fields are written as they stand and must
 * match the byte arrays they describe.
 */
#include "zip/format/zip_records.h"

#include "zip/format/byte_cursor.h"

#include <array>

namespace zip {

namespace {

struct TMethodName {
    unsigned Number;
    const char* Name;
};

constexpr std::array<TMethodName, 17> METHOD_NAMES = {{
    {zcStored, "Stored"},
    {zcShrunk, "Shrunk"},
    {zcReduce1, "Reduced1"},
    {zcReduce2, "Reduced2"},
    {zcReduce3, "Reduced3"},
    {zcReduce4, "Reduced4"},
    {zcImplode, "Imploded"},
    {zcTokenize, "Tokenized"},
    {zcDeflate, "Deflated"},
    {zcDeflate64, "Deflated64"},
    {zcPKImplode, "Imploded(TERSE)"},
    {zcBZIP2, "BZIP2"},
    {zcLZMA, "LZMA"},
    {zcTERSE, "TERSE"},
    {zcLZ77, "LZ77"},
    {zcWavePack, "WavPack"},
    {zcPPMdI1, "PPMd version I, Rev 1"},
}};

// The fields from RequiredVersion to ExtraFieldLength, shared by both header layouts.
void WriteCommonFields(TByteWriter& out, const TZipHeader& header)
{
    // Order and widths are the format itself, 26 bytes in all, and ReadCommonFields must change in
    // step.
    out.U16(header.RequiredVersion);
    out.U16(header.Flag);
    out.U16(header.CompressionMethod);
    out.U32(header.ModifiedDateTime);
    out.U32(header.CRC32);
    out.U32(header.CompressedSize);
    out.U32(header.UncompressedSize);
    out.U16(header.FileNameLength);
    out.U16(header.ExtraFieldLength);
}

void ReadCommonFields(TByteReader& in, TZipHeader& header)
{
    header.RequiredVersion = in.U16();
    header.Flag = in.U16();
    header.CompressionMethod = in.U16();
    header.ModifiedDateTime = in.U32();
    header.CRC32 = in.U32();
    header.CompressedSize = in.U32();
    header.UncompressedSize = in.U32();
    header.FileNameLength = in.U16();
    header.ExtraFieldLength = in.U16();
}

} // namespace

std::string TZipCompressionToString(unsigned method)
{
    // Only the low seven bits choose the name, so 130 is looked up as 2.
    const unsigned number = method % 128;
    for (const auto& entry : METHOD_NAMES)
        if (entry.Number == number)
            return entry.Name;
    return "Unknown";
}

TBytes EncodeLocalHeader(const TZipHeader& header)
{
    TByteWriter out;
    out.U32(SIGNATURE_LOCALHEADER);
    WriteCommonFields(out, header);
    out.Bytes(header.FileName);
    // A nonzero length writes the whole array, not just that many bytes.
    if (header.ExtraFieldLength != 0)
        out.Bytes(header.ExtraField);
    return out.Result();
}

TBytes EncodeLocalHeaderPatch(const TZipHeader& header)
{
    // Without the signature, these 26 bytes belong 4 bytes after the start of the local header;
    // the name and extra field are not rewritten.
    TByteWriter out;
    WriteCommonFields(out, header);
    return out.Result();
}

void DecodeLocalHeaderFixed(const std::uint8_t* bytes, TZipHeader& header)
{
    TByteReader in(bytes, LOCALHEADER_FIXED_SIZE);
    DecodeLocalHeaderFixed(in, header);
}

void DecodeLocalHeaderFixed(TByteReader& in, TZipHeader& header)
{
    // The reader is left just past the fixed fields, so the caller can go on with it and test Ok()
    // for a short buffer.
    ReadCommonFields(in, header);
}

std::uint32_t DecodeSignature(const std::uint8_t* bytes)
{
    return TByteReader(bytes, SIGNATURE_SIZE).U32();
}

TBytes EncodeCentralHeader(const TZipHeader& header)
{
    TByteWriter out;
    out.U32(SIGNATURE_CENTRALHEADER);
    out.U16(header.MadeByVersion);
    WriteCommonFields(out, header);
    out.U16(header.FileCommentLength);
    out.U16(header.DiskNumberStart);
    out.U16(header.InternalAttributes);
    out.U32(header.ExternalAttributes);
    out.U32(header.LocalHeaderOffset);
    // Name, extra field and comment follow the 46 fixed bytes in this order, the same order in
    // which their three lengths are stored.
    if (header.FileNameLength != 0)
        out.Bytes(header.FileName);
    if (header.ExtraFieldLength != 0)
        out.Bytes(header.ExtraField);
    if (header.FileCommentLength != 0)
        out.Bytes(header.FileComment);
    return out.Result();
}

void DecodeCentralHeaderFixed(const std::uint8_t* bytes, TZipHeader& header)
{
    TByteReader in(bytes, CENTRALHEADER_FIXED_SIZE);
    // Reads 42 bytes from just after the signature; the variable parts are left to the caller, who
    // gets their sizes from the three lengths.
    header.MadeByVersion = in.U16();
    ReadCommonFields(in, header);
    header.FileCommentLength = in.U16();
    header.DiskNumberStart = in.U16();
    header.InternalAttributes = in.U16();
    header.ExternalAttributes = in.U32();
    header.LocalHeaderOffset = in.U32();
}

TBytes EncodeEndOfCentralHeader(const TZipEndOfCentralHeader& record, const TBytes& comment)
{
    TByteWriter out;
    out.U32(SIGNATURE_ZIPENDOFHEADER);
    out.U16(record.DiskNumber);
    out.U16(record.CentralDirStartDisk);
    out.U16(record.NumEntriesThisDisk);
    out.U16(record.CentralDirEntries);
    out.U32(record.CentralDirSize);
    out.U32(record.CentralDirOffset);
    out.U16(record.CommentLength);
    // Written whatever CommentLength says, so the two must agree.
    out.Bytes(comment);
    return out.Result();
}

TZipEndOfCentralHeader DecodeEndOfCentralHeader(const std::uint8_t* bytes)
{
    TByteReader in(bytes, ENDOFHEADER_FIXED_SIZE);
    TZipEndOfCentralHeader record;
    record.DiskNumber = in.U16();
    record.CentralDirStartDisk = in.U16();
    record.NumEntriesThisDisk = in.U16();
    record.CentralDirEntries = in.U16();
    record.CentralDirSize = in.U32();
    record.CentralDirOffset = in.U32();
    record.CommentLength = in.U16();
    return record;
}

TZip64EndOfCentralHeader DecodeZip64EndOfCentralHeader(const std::uint8_t* bytes)
{
    TByteReader in(bytes, ZIP64ENDOFHEADER_FIXED_SIZE);
    TZip64EndOfCentralHeader record;
    // Counts, sizes and offsets take 64 bits here but disk numbers only 32, against 16 for disk
    // numbers and counts in the plain end record.
    record.RecordSize = in.U64();
    record.MadeByVersion = in.U16();
    record.RequiredVersion = in.U16();
    record.DiskNumber = in.U32();
    record.CentralDirStartDisk = in.U32();
    record.NumEntriesThisDisk = in.U64();
    record.CentralDirEntries = in.U64();
    record.CentralDirSize = in.U64();
    record.CentralDirOffset = in.U64();
    return record;
}

TZip64EndLocator DecodeZip64EndLocator(const std::uint8_t* bytes)
{
    TByteReader in(bytes, ZIP64ENDLOCATOR_FIXED_SIZE);
    TZip64EndLocator locator;
    // The 64-bit offset sits between two 32-bit disk fields, so the three reads must keep this
    // order.
    locator.Zip64EndDisk = in.U32();
    locator.Zip64EndOffset = in.U64();
    locator.TotalDisks = in.U32();
    return locator;
}

} // namespace zip
