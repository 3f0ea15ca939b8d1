#include "zip/archive/entry_spans.h"

#include "zip/archive/local_header_reader.h"

#include <algorithm>

namespace zip {

namespace {

struct TSpan {
    std::int64_t Start;
    std::int64_t End; // one past the last byte
    int Index;
};

} // namespace

TEntrySpans::TEntrySpans(platform::TStream& archive, std::int64_t startOffset, const std::vector<TZipHeader>& entries)
    : FOverlapping(entries.size())
{
    std::vector<TSpan> spans;
    spans.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::int64_t start = startOffset + entries[i].LocalHeaderOffset;
        const std::int64_t end = start + LocalHeaderLength(archive, start) + entries[i].CompressedSize;
        spans.push_back({start, end, static_cast<int>(i)});
    }
    std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.Start < b.Start; });
    // In start order, a span overlaps an earlier one exactly when it starts before the
    // furthest end seen so far; the span reaching furthest is one it overlaps.
    const TSpan* furthest = nullptr;
    for (const TSpan& span : spans) {
        if (furthest != nullptr && span.Start < furthest->End) {
            if (!FOverlapping[static_cast<std::size_t>(span.Index)])
                FOverlapping[static_cast<std::size_t>(span.Index)] = furthest->Index;
            if (!FOverlapping[static_cast<std::size_t>(furthest->Index)])
                FOverlapping[static_cast<std::size_t>(furthest->Index)] = span.Index;
        }
        if (furthest == nullptr || span.End > furthest->End)
            furthest = &span;
    }
}

std::optional<int> TEntrySpans::OverlappingEntry(int index) const
{
    return FOverlapping[static_cast<std::size_t>(index)];
}

} // namespace zip
