// Copying one entry's data out of its decompressing stream while checking it against the
// central directory: exactly the announced number of bytes, compressed data that ends
// exactly at the announced compressed size, and the announced CRC-32. Each check is its
// own function, for callers that decode entries another way.
#pragma once

#include "platform/stream.h"
#include "zip/codecs/entry_data_stream.h"
#include "zip/format/zip_records.h"

#include <string>

namespace zip {

// Reads exactly entry.UncompressedSize bytes from data, in blocks of up to 1 MiB, and
// writes them to target (or only checks them when target is null). A stored entry whose
// two sizes differ fails before anything is read, with the size-mismatch error. A stream
// that ends early fails with "Stream read error", or with the compressed-size error when
// its decoder wanted more than the compressed size holds; one that holds more than
// announced with the size-mismatch error; compressed data that ends before or after the
// compressed size with the compressed-size error; bytes whose CRC-32 differs from
// entry.CRC32 with the CRC-mismatch error. entryName names the entry in all of them.
void CopyCheckedEntryData(TEntryDataStream& data, platform::TStream* target, const TZipHeader& entry,
                          const std::string& entryName);

// A stored entry's data is its compressed bytes: its two sizes must agree.
void CheckStoredSizes(const TZipHeader& entry, const std::string& entryName);
// After the announced bytes were read: no further byte may arrive (a stored entry, whose
// end cannot be probed, is passed).
void CheckNothingBeyondSize(TEntryDataStream& data, const TZipHeader& entry, const std::string& entryName);
// After the data was read to its end: the decoder used exactly the compressed size.
void CheckCompressedDataUsedUp(const TEntryDataStream& data, const std::string& entryName);
// The CRC-32 of all the entry's bytes against the directory's.
void CheckEntryCrc(std::uint32_t crc, const TZipHeader& entry, const std::string& entryName);

} // namespace zip
