// Bytes done of a whole archive command, followed from the engine's progress events.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// The engine reports each entry in turn, its positions rising to the entry's size. The
// tally adds up the entries already done and the current one's position.
class TProgressTally {
public:
    // Returns the bytes done so far, never more than total.
    std::int64_t Follow(const std::string& fileName, std::uint32_t headerOffset, std::int64_t position);

    void SetTotal(std::int64_t total) { FTotal = total; }
    std::int64_t Total() const { return FTotal; }

private:
    std::int64_t FTotal = 0;
    std::int64_t FEntriesDone = 0; // bytes of the entries before the current one
    std::string FFile;
    std::uint32_t FHeaderOffset = 0;
    std::int64_t FPosition = -1; // none yet
};

// The place of a bar of steps positions for done of total bytes (0 while the total is
// unknown); the views' bars count in thousandths of the work, so that jobs beyond the
// range of an int fit.
inline constexpr int BAR_STEPS = 1000;
inline int BarPosition(std::int64_t done, std::int64_t total, int steps = BAR_STEPS)
{
    if (total <= 0 || done <= 0)
        return 0;
    if (done >= total)
        return steps;
    return static_cast<int>(done * steps / total);
}

} // namespace app
