// A folder tree to pack, shared by the suites that pack folders: nested and empty folders,
// a binary file, a UTF-8 name, and names whose byte order differs from the order of their
// paths ("bin" before "bin.txt", although "bin/" sorts after "bin.txt").
#pragma once

#include "support/file_tree.h"
#include "support/test_support.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Paths below the tree's folder; a final '/' marks a folder.
inline const std::vector<std::pair<std::string, platform::TBytes>>& SourceTreeItems()
{
    static const std::vector<std::pair<std::string, platform::TBytes>> items = {
        {"B", BytesOf("upper case sorts first")},
        {"a.txt", BytesOf("alpha\n")},
        {"bin/app.exe", RandomBytes(200000, 7)},
        {"bin/lib/", {}},
        {"bin.txt", BytesOf("after the folder bin")},
        {"c.txt", {}},
        {"empty/", {}},
        {"empty/deeper/", {}},
        {"\xC3\xA7\xC3\xA3o.txt", BytesOf("acentua\xC3\xA7\xC3\xA3o")},
    };
    return items;
}

// The entries a tree packs into when its folder is named name, in archive order.
inline std::vector<std::string> SourceTreeEntries(const std::string& name)
{
    std::vector<std::string> entries = {name + "/"};
    for (const char* path : {"B", "a.txt", "bin/", "bin/app.exe", "bin/lib/", "bin.txt", "c.txt", "empty/",
                             "empty/deeper/", "\xC3\xA7\xC3\xA3o.txt"})
        entries.push_back(name + "/" + path);
    return entries;
}

// Writes the tree into folder (made if missing); returns folder.
inline std::string MakeSourceTree(const std::string& folder)
{
    std::filesystem::create_directories(PathOf(folder));
    for (const auto& [path, bytes] : SourceTreeItems()) {
        const std::string target = HostPath(folder, path);
        if (path.ends_with('/')) {
            std::filesystem::create_directories(PathOf(target));
        } else {
            std::filesystem::create_directories(PathOf(target).parent_path());
            WriteFileBytes(target, bytes);
        }
    }
    return folder;
}

// What a tree holds, without times: the name of each folder and file, and each file's bytes.
inline std::map<std::string, platform::TBytes> TreeContents(const std::string& folder)
{
    std::map<std::string, platform::TBytes> contents;
    for (auto& [name, item] : ReadTree(PathOf(folder)))
        contents[item.IsFolder ? name + "/" : name] = std::move(item.Bytes);
    return contents;
}

} // namespace testing_support
