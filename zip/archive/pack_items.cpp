#include "zip/archive/pack_items.h"

#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "zip/format/zip_records.h"

#include <algorithm>

namespace zip {

namespace {

// A folder of the tree being walked: what it holds, in archive order, and how far the
// walk has come through it. Only names are kept: the folder itself is closed.
struct TFolderInWalk {
    std::string Path;
    std::string EntryName;
    std::vector<platform::TFolderItem> Items;
    std::size_t Next = 0;
};

class TPackItemList {
public:
    // False once nothing more may follow: a failure, or more items than an archive holds.
    bool Open() const { return !FEnded && FItems.size() <= MAX_ZIP_ENTRIES; }

    void AddFile(std::string path, std::string entryName)
    {
        FItems.push_back({TPackItem::TKind::File, std::move(path), std::move(entryName), nullptr});
    }

    void AddTree(const std::string& folder, const TTreeFilter& leaveOut);

    std::vector<TPackItem> Take() { return std::move(FItems); }

private:
    // The folder's entry, and its walk pushed onto walk; nothing when it cannot be read.
    void AddFolder(std::vector<TFolderInWalk>& walk, std::string path, std::string entryName);

    std::vector<TPackItem> FItems;
    bool FEnded = false;
};

std::vector<platform::TFolderItem> SortedListing(const std::string& folder)
{
    std::vector<platform::TFolderItem> items = platform::ListFolder(folder);
    // std::string compares its chars as unsigned bytes: the order of the UTF-8 bytes.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
    return items;
}

void TPackItemList::AddFolder(std::vector<TFolderInWalk>& walk, std::string path, std::string entryName)
{
    FItems.push_back({TPackItem::TKind::Folder, path, entryName, nullptr});
    // A folder without a name is refused when its entry is added: nothing below it counts.
    if (entryName.empty())
        return;
    try {
        std::vector<platform::TFolderItem> items = SortedListing(path);
        walk.push_back({std::move(path), std::move(entryName), std::move(items), 0});
    } catch (...) {
        FItems.push_back({TPackItem::TKind::Unreadable, std::move(path), std::move(entryName), std::current_exception()});
        FEnded = true;
    }
}

void TPackItemList::AddTree(const std::string& folder, const TTreeFilter& leaveOut)
{
    std::vector<TFolderInWalk> walk;
    AddFolder(walk, folder, TreeName(folder));
    while (!walk.empty() && Open()) {
        TFolderInWalk& current = walk.back();
        if (current.Next == current.Items.size()) {
            walk.pop_back();
            continue;
        }
        const platform::TFolderItem& item = current.Items[current.Next++];
        std::string path = platform::IncludeTrailingPathDelimiter(current.Path) + item.Name;
        if (leaveOut && leaveOut(item, path, current.Path, walk.size() == 1))
            continue;
        std::string entryName = current.EntryName + '/' + item.Name;
        // Adding a folder grows walk, after which current and item are no longer used.
        switch (item.Kind) {
        case platform::TFolderItemKind::Folder:
            AddFolder(walk, std::move(path), std::move(entryName));
            break;
        case platform::TFolderItemKind::LinkToFolder:
            break;
        case platform::TFolderItemKind::Other:
            AddFile(std::move(path), std::move(entryName));
            break;
        }
    }
}

} // namespace

std::string TreeName(const std::string& folder)
{
    return platform::ExtractFileName(platform::ExcludeTrailingPathDelimiter(platform::ExpandFileName(folder)));
}

std::vector<TPackItem> PackItemsOf(const std::vector<std::string>& sources, const TTreeFilter& leaveOut)
{
    TPackItemList list;
    for (const std::string& source : sources) {
        if (!list.Open())
            break;
        if (!source.empty() && platform::DirectoryExists(source))
            list.AddTree(source, leaveOut);
        else
            list.AddFile(source, "");
    }
    return list.Take();
}

} // namespace zip
