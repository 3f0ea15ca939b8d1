// Copying one entry's data out of its decompressing stream while checking it against the
// central directory: exactly the announced number of bytes, and the announced CRC-32.
#pragma once

#include "platform/stream.h"
#include "zip/zip_records.h"

#include <string>

namespace zip {

// Reads exactly entry.UncompressedSize bytes from data, in blocks of up to 1 MiB, and
// writes them to target (or only checks them when target is null). A stream that ends
// early fails with "Stream read error"; one that holds more than announced (or a stored
// entry whose two sizes differ) with the size-mismatch error; bytes whose CRC-32 differs
// from entry.CRC32 with the CRC-mismatch error. entryName names the entry in both.
void CopyCheckedEntryData(platform::TStream& data, platform::TStream* target, const TZipHeader& entry,
                          const std::string& entryName);

} // namespace zip
