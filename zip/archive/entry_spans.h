// Where each entry's local header and compressed data lie in the archive, to find entries
// whose bytes overlap: no archive tool writes them, but zip bombs do (several directory
// records pointing at one local header, or data that quotes the next local header), so
// that a few kilobytes unpack to gigabytes.
#pragma once

#include "platform/stream.h"
#include "zip/format/zip_records.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zip {

class TEntrySpans {
public:
    // Reads each entry's local header at startOffset + LocalHeaderOffset. An entry whose
    // local header cannot be read counts with its fixed header size only; reading that
    // entry reports its own fault.
    TEntrySpans(platform::TStream& archive, std::int64_t startOffset, const std::vector<TZipHeader>& entries);

    std::size_t Count() const { return FOverlapping.size(); }
    // The index of an entry whose span overlaps entry index's span, if there is one.
    std::optional<int> OverlappingEntry(int index) const;

private:
    std::vector<std::optional<int>> FOverlapping;
};

} // namespace zip
