/*
 * Runs a modal dialog in which the operator picks a folder from a tree or types one into a box.
 * PickFolder keeps the chooser object on its own stack and passes its address to the dialog
 * procedure, which stores it at WM_INITDIALOG and routes later messages to it. Each tree item
 * carries an index into FItems, where its full path is kept, and its subfolders are read from disk
 * when it is first opened. Selecting an item copies its path to the box; on OK the box's text goes
 * through the acceptance and becomes the result.
 */
#include "app/win32/folder_dialog.h"

#include "app/win32/resource_ids.h"
#include "platform/win32/wide_text.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace app::win32 {

namespace {

struct TFolderItem {
    std::wstring Path; // with a trailing separator only for a drive's root
    // Set at the first attempt to list the subfolders, so a folder is read from disk at most once
    // per dialog.
    bool Loaded = false;
};

class TFolderChooser {
public:
    TFolderChooser(std::wstring startFolder, TFolderAcceptance acceptable)
        : FStartFolder(std::move(startFolder)), FAcceptable(std::move(acceptable))
    {
    }

    std::optional<std::string> Result() const { return FResult; }
    // A failure raised by the acceptance, carried out of the dialog's loop.
    std::exception_ptr Failure() const { return FFailure; }

    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void Initialize(HWND dialog);
    HTREEITEM AddItem(HTREEITEM parent, std::wstring path, const std::wstring& label);
    void LoadChildren(HTREEITEM item);
    HTREEITEM FindChild(HTREEITEM parent, const std::wstring& label) const;
    void ShowStartFolder();
    void TakeFromTree(HTREEITEM item);
    void Confirm();

    HWND FDialog = nullptr;
    HWND FTree = nullptr;
    std::wstring FStartFolder;
    TFolderAcceptance FAcceptable;
    // Only appended to, because the tree items hold indexes into it: removing or reordering
    // entries would leave items pointing at another folder's path.
    std::vector<TFolderItem> FItems;
    // Stays empty unless Confirm accepts a folder, which is how cancelling comes out as no result.
    std::optional<std::string> FResult;
    std::exception_ptr FFailure;
};

// Returns the names sorted without regard to case. A folder that cannot be read gives an empty
// list, just like one without subfolders. The folder must not be empty, since its last character
// is read.
std::vector<std::wstring> SubfolderNames(const std::wstring& folder)
{
    std::wstring pattern = folder;
    if (pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // Limiting the search to directories is merely a hint that file systems may ignore, so the
    // attribute test in the loop is still needed.
    const HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchLimitToDirectories, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; });
    return names;
}

// The folders on the way to path: "C:\", then each folder name under it.
std::vector<std::wstring> PathSteps(const std::wstring& path)
{
    std::vector<std::wstring> steps;
    // A path without a drive letter, such as a network share, gives no steps, and the dialog then
    // opens with nothing selected.
    if (path.size() < 3 || path[1] != L':')
        return steps;
    // The drive keeps its separator to match the paths of the root items. Empty names are skipped:
    // "C:\Temp\\Logs\" gives "C:\", "Temp" and "Logs", the doubled and the trailing separator
    // adding nothing.
    steps.push_back(path.substr(0, 2) + L'\\');
    std::size_t start = 3;
    while (start < path.size()) {
        std::size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos)
            end = path.size();
        if (end > start)
            steps.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return steps;
}

void TFolderChooser::Initialize(HWND dialog)
{
    // Both handles must be set before the first AddItem, which sends its messages to FTree.
    FDialog = dialog;
    FTree = GetDlgItem(dialog, ID_FOLDER_TREE);
    const DWORD drives = GetLogicalDrives();
    for (int drive = 0; drive < 26; ++drive) {
        // Bit 0 stands for A:, bit 2 for C:, and so on up to bit 25 for Z:.
        if ((drives & (1u << drive)) == 0)
            continue;
        const std::wstring root{static_cast<wchar_t>(L'A' + drive), L':', L'\\'};
        AddItem(TVI_ROOT, root, root.substr(0, 2));
    }
    ShowStartFolder();
    SendDlgItemMessageW(dialog, ID_FOLDER_BOX, EM_LIMITTEXT, 0, 0);
}

HTREEITEM TFolderChooser::AddItem(HTREEITEM parent, std::wstring path, const std::wstring& label)
{
    FItems.push_back({std::move(path), false});
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = const_cast<wchar_t*>(label.c_str());
    insert.item.lParam = static_cast<LPARAM>(FItems.size() - 1);
    insert.item.cChildren = 1; // known once the folder is opened
    return reinterpret_cast<HTREEITEM>(SendMessageW(FTree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void TFolderChooser::LoadChildren(HTREEITEM item)
{
    TVITEMW data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    SendMessageW(FTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    const auto index = static_cast<std::size_t>(data.lParam);
    if (FItems[index].Loaded)
        return;
    FItems[index].Loaded = true;
    // A copy, not a reference: AddItem appends to FItems, which may move its entries in memory
    // while the loop still needs this path.
    const std::wstring folder = FItems[index].Path;
    const std::vector<std::wstring> names = SubfolderNames(folder);
    for (const std::wstring& name : names)
        AddItem(item, (folder.back() == L'\\' ? folder : folder + L'\\') + name, name);
    // AddItem gave the item an expand button before its contents were known; it is taken away now
    // that nothing was found.
    if (names.empty()) {
        data.mask = TVIF_CHILDREN;
        data.cChildren = 0;
        SendMessageW(FTree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    }
}

HTREEITEM TFolderChooser::FindChild(HTREEITEM parent, const std::wstring& label) const
{
    auto child = reinterpret_cast<HTREEITEM>(SendMessageW(
        FTree, TVM_GETNEXTITEM, parent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
    for (; child != nullptr;
         child = reinterpret_cast<HTREEITEM>(SendMessageW(FTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)))) {
        TVITEMW data{};
        data.mask = TVIF_PARAM;
        data.hItem = child;
        SendMessageW(FTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        // A drive is compared by its whole path "C:\", as PathSteps writes it, though its label is
        // "C:". Below that the last name counts: "C:\Temp\Logs" is compared as "Logs".
        const std::wstring& path = FItems[static_cast<std::size_t>(data.lParam)].Path;
        const std::wstring name = parent == TVI_ROOT ? path : path.substr(path.find_last_of(L'\\') + 1);
        if (lstrcmpiW(name.c_str(), label.c_str()) == 0)
            return child;
    }
    return nullptr;
}

// Opens the tree step by step and selects the deepest folder that still exists, so a start folder
// that has since been deleted leads to its nearest remaining parent.
void TFolderChooser::ShowStartFolder()
{
    HTREEITEM parent = TVI_ROOT;
    HTREEITEM reached = nullptr;
    for (const std::wstring& step : PathSteps(FStartFolder)) {
        if (reached != nullptr) {
            // The children must be in the tree before FindChild can look for the next step. Should
            // expanding raise the notification too, Loaded keeps them from being added twice.
            LoadChildren(reached);
            SendMessageW(FTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(reached));
        }
        HTREEITEM next = FindChild(parent, step);
        if (next == nullptr)
            break;
        reached = parent = next;
    }
    if (reached != nullptr) {
        SendMessageW(FTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(reached));
        SendMessageW(FTree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(reached));
        // A selection made by code is reported with the action TVC_UNKNOWN, which DialogProc
        // ignores, so the box is filled here.
        TakeFromTree(reached);
    }
}

void TFolderChooser::TakeFromTree(HTREEITEM item)
{
    TVITEMW data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    if (SendMessageW(FTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)))
        SetDlgItemTextW(FDialog, ID_FOLDER_BOX, FItems[static_cast<std::size_t>(data.lParam)].Path.c_str());
}

void TFolderChooser::Confirm()
{
    const HWND box = GetDlgItem(FDialog, ID_FOLDER_BOX);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    const std::string folder = platform::win32::ToUtf8(text);
    try {
        if (!FAcceptable(folder))
            return;
    } catch (...) {
        // An exception must not travel through the system's dialog code, so it is kept here and
        // rethrown by PickFolder after the dialog has ended.
        FFailure = std::current_exception();
        EndDialog(FDialog, IDABORT);
        return;
    }
    FResult = folder;
    EndDialog(FDialog, IDOK);
}

INT_PTR CALLBACK TFolderChooser::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        reinterpret_cast<TFolderChooser*>(lParam)->Initialize(dialog);
        return TRUE;
    }
    // Some messages arrive before WM_INITDIALOG has stored the chooser; they are left to the
    // default handling.
    auto* chooser = reinterpret_cast<TFolderChooser*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (chooser == nullptr)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            chooser->Confirm();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom != ID_FOLDER_TREE)
            break;
        const auto* change = reinterpret_cast<const NMTREEVIEWW*>(lParam);
        if (header->code == TVN_ITEMEXPANDINGW && change->action == TVE_EXPAND)
            chooser->LoadChildren(change->itemNew.hItem);
        else if (header->code == TVN_SELCHANGEDW && change->action != TVC_UNKNOWN)
            chooser->TakeFromTree(change->itemNew.hItem);
        break;
    }
    default:
        break;
    }
    return FALSE;
}

} // namespace

std::optional<std::string> PickFolder(HWND owner, const std::string& startFolder, TFolderAcceptance acceptable)
{
    TFolderChooser SelectDirectory1(platform::win32::ToWide(startFolder), std::move(acceptable));
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FOLDER_CHOOSER), owner,
                    TFolderChooser::DialogProc, reinterpret_cast<LPARAM>(&SelectDirectory1));
    if (SelectDirectory1.Failure() != nullptr)
        std::rethrow_exception(SelectDirectory1.Failure());
    return SelectDirectory1.Result();
}

} // namespace app::win32
