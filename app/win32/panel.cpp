/*
 * Implements the window class of the panel that carries the controls. The panel paints its
 * background, edge and caption itself, keeps its font as a window property, and passes its
 * children's notifications and colour requests to its parent, so that the main window can handle
 * them in one place.
 */
#include "app/win32/panel.h"

#include "app/win32/control_ids.h"

#include <iterator>

namespace app::win32 {

namespace {

void PaintPanel(HWND panel)
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(panel, &paint);
    RECT client;
    GetClientRect(panel, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);

    // Captions longer than 63 characters are cut, the last place being kept for the null.
    wchar_t caption[64] = {};
    GetWindowTextW(panel, caption, static_cast<int>(std::size(caption)));
    const auto font = reinterpret_cast<HFONT>(GetPropW(panel, L"Font"));
    const HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, caption, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (oldFont != nullptr)
        SelectObject(dc, oldFont);
    EndPaint(panel, &paint);
}

LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        PaintPanel(panel);
        return 0;
    case WM_ERASEBKGND:
        return 1; // painted whole in WM_PAINT
    case WM_SETFONT:
        // The panel stores the handle without owning it: whoever sent the font must keep it alive
        // while the panel uses it.
        SetPropW(panel, L"Font", reinterpret_cast<HANDLE>(wParam));
        if (LOWORD(lParam) != 0)
            InvalidateRect(panel, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(GetPropW(panel, L"Font"));
    case WM_NCDESTROY:
        // A window has to remove its own properties before it is gone.
        RemovePropW(panel, L"Font");
        break;
    // Controls notify their direct parent, which is this panel; without forwarding, a button click
    // would end here.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_NEXTDLGCTL: // Tab in the multi-line list: the main window moves the focus
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        return SendMessageW(GetParent(panel), message, wParam, lParam);
    default:
        break;
    }
    return DefWindowProcW(panel, message, wParam, lParam);
}

} // namespace

void RegisterPanelClass(HINSTANCE instance)
{
    WNDCLASSEXW panelClass{};
    panelClass.cbSize = sizeof(panelClass);
    // The edge and the centred caption depend on the size, so any resize repaints the whole panel.
    panelClass.style = CS_HREDRAW | CS_VREDRAW;
    panelClass.lpfnWndProc = PanelProc;
    panelClass.hInstance = instance;
    panelClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    panelClass.lpszClassName = PANEL_CLASS;
    RegisterClassExW(&panelClass);
}

} // namespace app::win32
