/*
 * Lists a folder in two passes, first collecting and sorting bare names, then putting the folder's
 * path before each.
 */
#include "app/folder_files.h"

#include "platform/paths.h"

#include <algorithm>
#include <filesystem>

namespace app {

std::vector<std::string> RegularFilesIn(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // With an error code, an entry whose type can't be read is skipped instead of ending the
        // listing.
        std::error_code unreadable;
        if (entry.is_regular_file(unreadable))
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());

    const std::string prefix = platform::IncludeTrailingPathDelimiter(folder);
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names)
        paths.push_back(prefix + name);
    return paths;
}

} // namespace app
