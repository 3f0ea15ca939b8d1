// The MS-DOS attributes a file gets when added, from its POSIX mode and its path: shared by
// the path query and the open file's facts.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform::posix {

// Archive, plus read-only when nobody may write it, plus hidden when its name starts with '.'.
std::uint32_t DosAttributesFrom(mode_t mode, const std::string& path);

} // namespace platform::posix
