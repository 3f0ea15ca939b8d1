#include "app/progress_tally.h"

#include <algorithm>

namespace app {

std::int64_t TProgressTally::Follow(const std::string& fileName, std::uint32_t headerOffset, std::int64_t position)
{
    // A new entry shows as another file, another header, or a position that starts again.
    const bool newEntry = FPosition < 0 || fileName != FFile || headerOffset != FHeaderOffset || position < FPosition;
    if (newEntry) {
        FEntriesDone += std::max<std::int64_t>(FPosition, 0);
        FFile = fileName;
        FHeaderOffset = headerOffset;
    }
    FPosition = std::max<std::int64_t>(position, 0);
    return std::clamp<std::int64_t>(FEntriesDone + FPosition, 0, FTotal);
}

} // namespace app
