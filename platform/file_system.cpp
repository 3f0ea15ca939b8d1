/*
 * Creates a folder path from the top down, recursing up to the nearest folder that exists.
 */
#include "platform/file_system.h"

#include "platform/paths.h"

namespace platform {

bool ForceDirectories(const std::string& path, TSystemFailure* failure)
{
    if (path.empty())
        return CreateFolder(path, failure);
    const std::string folder = ExcludeTrailingPathDelimiter(path);
    if (DirectoryExists(folder))
        return true;
    const std::string parent = ExtractFilePath(folder);
    // Comparing parent with folder stops endless recursion when no shorter parent is left.
    if (!parent.empty() && parent != folder && !ForceDirectories(parent, failure))
        return false;
    return CreateFolder(folder, failure);
}

} // namespace platform
