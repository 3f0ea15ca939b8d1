// What lies directly inside a folder, as the source list takes it.
#pragma once

#include <string>
#include <vector>

namespace app {

// Full paths of the regular files and folders directly inside folder (links to either
// count, followed; anything else, and what lies deeper, does not), sorted by name. Raises
// when the folder cannot be read.
std::vector<std::string> TopLevelEntriesIn(const std::string& folder);

} // namespace app
