#include "app/folder_contents.h"

#include "platform/paths.h"

#include <algorithm>
#include <filesystem>

namespace app {

namespace {

namespace fs = std::filesystem;

// Paths cross into std::filesystem as UTF-8 on every host (a narrow string would be read
// in the Windows code page there).
fs::path PathOf(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

std::vector<std::string> TopLevelEntriesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(PathOf(folder))) {
        std::error_code unreadable;
        if (entry.is_regular_file(unreadable) || entry.is_directory(unreadable))
            names.push_back(Utf8Of(entry.path().filename()));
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
