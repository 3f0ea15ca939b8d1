#include "zip/checked_copy.h"

#include "zip/stored_stream.h"
#include "zip/zip_exception.h"

#include <algorithm>
#include <zlib.h>

namespace zip {

namespace {

// A stored entry's data is its compressed bytes, read straight from the archive, so its
// end cannot be probed: its two sizes must agree. Any other codec stream ends where its
// data ends, so one more byte must not arrive.
void CheckNothingBeyondSize(platform::TStream& data, const TZipHeader& entry, const std::string& entryName)
{
    if (dynamic_cast<TStoredStream*>(&data) != nullptr) {
        if (entry.CompressedSize != entry.UncompressedSize)
            throw EZipException(TZipMessage::SZipEntrySizeMismatch, entryName);
        return;
    }
    if (entry.CompressedSize == 0 && entry.UncompressedSize == 0)
        return; // no data to look into
    std::uint8_t extra = 0;
    if (data.Read(&extra, 1) > 0)
        throw EZipException(TZipMessage::SZipEntrySizeMismatch, entryName);
}

} // namespace

void CopyCheckedEntryData(platform::TStream& data, platform::TStream* target, const TZipHeader& entry,
                          const std::string& entryName)
{
    std::int64_t remaining = entry.UncompressedSize;
    uLong crc = ::crc32(0, nullptr, 0);
    platform::TBytes buffer(static_cast<std::size_t>(std::min(remaining, platform::COPY_BLOCK_SIZE)));
    while (remaining > 0) {
        const std::int64_t block = std::min<std::int64_t>(remaining, static_cast<std::int64_t>(buffer.size()));
        data.ReadBuffer(buffer.data(), block);
        crc = ::crc32(crc, buffer.data(), static_cast<uInt>(block));
        if (target != nullptr)
            target->WriteBuffer(buffer.data(), block);
        remaining -= block;
    }
    CheckNothingBeyondSize(data, entry, entryName);
    if (static_cast<std::uint32_t>(crc) != entry.CRC32)
        throw EZipException(TZipMessage::SZipEntryCrcMismatch, entryName);
}

} // namespace zip
