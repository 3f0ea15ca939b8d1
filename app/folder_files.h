// The regular files lying directly inside a folder, as the source list takes them.
#pragma once

#include <string>
#include <vector>

namespace app {

// Full paths of the regular files directly inside folder (links to regular files count;
// sub-folders and their contents do not), sorted by file name. Raises when the folder
// cannot be read.
std::vector<std::string> RegularFilesIn(const std::string& folder);

} // namespace app
