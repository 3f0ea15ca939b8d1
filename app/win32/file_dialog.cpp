#include "app/win32/file_dialog.h"

#include "platform/win32/wide_text.h"

#include <commdlg.h>
#include <cderr.h>

#include <stdexcept>

namespace app::win32 {

namespace {

// Room for a few thousand selected names.
constexpr std::size_t SELECTION_CHARS = 1 << 18;

// The dialog's answer: one full path, or a folder followed by the names chosen in it, each
// ended by a null character, the list ended by another.
std::vector<std::string> SelectedPaths(const std::wstring& buffer)
{
    std::vector<std::wstring> parts;
    for (std::size_t start = 0; start < buffer.size() && buffer[start] != L'\0';) {
        const std::size_t end = buffer.find(L'\0', start);
        parts.push_back(buffer.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> paths;
    if (parts.size() == 1) {
        paths.push_back(platform::win32::ToUtf8(parts.front()));
        return paths;
    }
    std::wstring folder = parts.front();
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    for (std::size_t i = 1; i < parts.size(); ++i)
        paths.push_back(platform::win32::ToUtf8(folder + parts[i]));
    return paths;
}

} // namespace

std::optional<std::vector<std::string>> PickFiles(HWND owner)
{
    std::wstring buffer(SELECTION_CHARS, L'\0');
    OPENFILENAMEW OpenDialog1{};
    OpenDialog1.lStructSize = sizeof(OpenDialog1);
    OpenDialog1.hwndOwner = owner;
    OpenDialog1.lpstrFile = buffer.data();
    OpenDialog1.nMaxFile = static_cast<DWORD>(buffer.size());
    OpenDialog1.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&OpenDialog1))
        return SelectedPaths(buffer);
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
        throw std::runtime_error("Too many files selected at once");
    return std::nullopt;
}

} // namespace app::win32
