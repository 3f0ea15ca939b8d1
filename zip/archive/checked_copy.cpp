/*
 * Copies an entry block by block with a running CRC-32 and throws at the first disagreement with
 * the directory's sizes or checksum. The stored-size check comes before the first read; the probe
 * for surplus data, the compressed-size check and the CRC comparison follow the copy, in that
 * order. By then the bytes are already in the target, so a caller that gets an exception must
 * treat what was written as unverified.
 */
#include "zip/archive/checked_copy.h"

#include "platform/errors.h"
#include "zip/codecs/fast_crc32.h"
#include "zip/format/zip_exception.h"

#include <algorithm>

namespace zip {

namespace {

bool IsStored(const TZipHeader& entry)
{
    // The low byte alone decides, so 0x0100 counts as stored just as 0 does.
    return (entry.CompressionMethod & 0xFF) == zcStored;
}

// A stream that delivers nothing before the announced size: compressed data cut short by
// its compressed size, or a decoder that ended early.
[[noreturn]] void RaiseShortData(const TEntryDataStream& data, const std::string& entryName)
{
    if (data.CompressedInput().ReadPastEnd())
        throw EZipException(TZipMessage::SZipEntryCompressedSizeMismatch, entryName);
    throw platform::EReadError(platform::SReadError);
}

} // namespace

void CheckStoredSizes(const TZipHeader& entry, const std::string& entryName)
{
    if (IsStored(entry) && entry.CompressedSize != entry.UncompressedSize)
        throw EZipException(TZipMessage::SZipEntrySizeMismatch, entryName);
}

void CheckNothingBeyondSize(TEntryDataStream& data, const TZipHeader& entry, const std::string& entryName)
{
    if (IsStored(entry))
        return;
    if (entry.CompressedSize == 0 && entry.UncompressedSize == 0)
        return; // no data to look into
    std::uint8_t extra = 0;
    if (data.Read(&extra, 1) > 0)
        throw EZipException(TZipMessage::SZipEntrySizeMismatch, entryName);
}

void CheckCompressedDataUsedUp(const TEntryDataStream& data, const std::string& entryName)
{
    const TBoundedStream& input = data.CompressedInput();
    // Remaining() tells of input the decoder left unused; ReadPastEnd() catches the opposite case,
    // where it wanted more than there was.
    if (input.Remaining() != 0 || input.ReadPastEnd())
        throw EZipException(TZipMessage::SZipEntryCompressedSizeMismatch, entryName);
}

void CheckEntryCrc(std::uint32_t crc, const TZipHeader& entry, const std::string& entryName)
{
    if (crc != entry.CRC32)
        throw EZipException(TZipMessage::SZipEntryCrcMismatch, entryName);
}

void CopyCheckedEntryData(TEntryDataStream& data, platform::TStream* target, const TZipHeader& entry,
                          const std::string& entryName)
{
    CheckStoredSizes(entry, entryName);
    const std::int64_t size = entry.UncompressedSize;
    std::uint32_t crc = 0;
    const std::int64_t copied = platform::CopyBlocks(data, size, [&](const std::uint8_t* block, std::size_t count) {
        crc = UpdateCrc32(crc, block, count);
        if (target != nullptr)
            target->WriteBuffer(block, static_cast<std::int64_t>(count));
    });
    if (copied < size)
        RaiseShortData(data, entryName);
    CheckNothingBeyondSize(data, entry, entryName);
    if (!(entry.CompressedSize == 0 && entry.UncompressedSize == 0))
        CheckCompressedDataUsedUp(data, entryName);
    // An entry with both sizes 0 gets here too: no block was read, crc is still 0, and the
    // directory must say 0 as well.
    CheckEntryCrc(crc, entry, entryName);
}

} // namespace zip
