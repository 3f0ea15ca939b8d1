// A snapshot of a folder tree (names, kinds, bytes, modification times), to compare what
// two extractions produced or to show that a failed one changed nothing.
#pragma once

#include "support/test_support.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

namespace testing_support {

struct TTreeItem {
    bool IsFolder = false;
    platform::TBytes Bytes;
    std::int64_t ModifiedSeconds = 0;
};

// Relative path (with '/') of everything below root, links not followed.
inline std::map<std::string, TTreeItem> ReadTree(const std::filesystem::path& root)
{
    std::map<std::string, TTreeItem> tree;
    if (!std::filesystem::exists(root))
        return tree;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        TTreeItem entry;
        struct stat info {};
        ::lstat(item.path().c_str(), &info);
        entry.IsFolder = S_ISDIR(info.st_mode);
        entry.ModifiedSeconds = info.st_mtim.tv_sec;
        if (S_ISREG(info.st_mode))
            entry.Bytes = ReadFileBytes(item.path().string());
        tree[std::filesystem::relative(item.path(), root).generic_string()] = std::move(entry);
    }
    return tree;
}

// The names in a tree, for messages and simple comparisons.
inline std::vector<std::string> TreeNames(const std::map<std::string, TTreeItem>& tree)
{
    std::vector<std::string> names;
    for (const auto& [name, item] : tree)
        names.push_back(item.IsFolder ? name + "/" : name);
    return names;
}

} // namespace testing_support
