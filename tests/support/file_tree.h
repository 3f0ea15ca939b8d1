// A snapshot of a folder tree (names, kinds, bytes, modification times), to compare what
// two extractions produced or to show that a failed one changed nothing.
#pragma once

#include "support/test_support.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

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
        const auto status = std::filesystem::symlink_status(item.path());
        entry.IsFolder = std::filesystem::is_directory(status);
        if (!std::filesystem::is_symlink(status)) {
            const auto modified = std::filesystem::file_time_type::clock::to_sys(item.last_write_time());
            entry.ModifiedSeconds =
                std::chrono::floor<std::chrono::seconds>(modified).time_since_epoch().count();
        }
        if (std::filesystem::is_regular_file(status))
            entry.Bytes = ReadFileBytes(Utf8Of(item.path()));
        tree[Utf8Of(std::filesystem::relative(item.path(), root).generic_u8string())] = std::move(entry);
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
