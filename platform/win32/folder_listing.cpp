#include "platform/folder_listing.h"

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform {

namespace {

class TFindScope {
public:
    explicit TFindScope(HANDLE handle) : FHandle(handle) {}
    ~TFindScope()
    {
        if (FHandle != INVALID_HANDLE_VALUE)
            ::FindClose(FHandle);
    }
    TFindScope(const TFindScope&) = delete;
    TFindScope& operator=(const TFindScope&) = delete;

    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

[[noreturn]] void RaiseUnreadable(const std::string& path, DWORD error)
{
    throw EFOpenError(path, static_cast<int>(error));
}

// A folder that is a reparse point (a symbolic link or a junction) is a link to a folder;
// a file that is one is read through it, as any link to a file.
TFolderItemKind KindOf(DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return TFolderItemKind::Other;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return TFolderItemKind::LinkToFolder;
    return TFolderItemKind::Folder;
}

bool IsDotName(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

} // namespace

std::vector<TFolderItem> ListFolder(const std::string& path, std::size_t most)
{
    // A pattern of everything inside the folder; a link at path is followed to it.
    const std::wstring pattern = win32::ToWide(IncludeTrailingPathDelimiter(path)) + L"*";
    WIN32_FIND_DATAW found{};
    const TFindScope search(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                               nullptr, FIND_FIRST_EX_LARGE_FETCH));
    std::vector<TFolderItem> items;
    if (search.Get() == INVALID_HANDLE_VALUE) {
        // An empty root folder has not even "." and "..".
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return items;
        RaiseUnreadable(path, error);
    }
    do {
        if (!IsDotName(found.cFileName))
            items.push_back({win32::ToUtf8(found.cFileName), KindOf(found.dwFileAttributes)});
        if (items.size() == most)
            return items;
    } while (::FindNextFileW(search.Get(), &found));
    const DWORD error = ::GetLastError();
    if (error != ERROR_NO_MORE_FILES)
        RaiseUnreadable(path, error);
    return items;
}

} // namespace platform
