#include "app/folder_contents.h"

#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"

#include <algorithm>

namespace app {

std::vector<std::string> TopLevelEntriesIn(const std::string& folder)
{
    const std::string prefix = platform::IncludeTrailingPathDelimiter(folder);
    std::vector<std::string> names;
    for (const platform::TFolderItem& item : platform::ListFolder(folder)) {
        // Folders and links to them are taken; of the rest only what leads to a regular file.
        const bool isFolder = item.Kind != platform::TFolderItemKind::Other;
        if (isFolder || platform::FileExists(prefix + item.Name))
            names.push_back(item.Name);
    }
    std::sort(names.begin(), names.end());

    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names)
        paths.push_back(prefix + name);
    return paths;
}

} // namespace app
