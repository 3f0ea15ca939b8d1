/*
 * Gives a button mouse handling that leaves the keyboard focus where it is. MakeFocusless attaches
 * a subclass procedure that handles the left button itself, with mouse capture as the sign that a
 * press is under way. A release inside reaches the parent as an ordinary BN_CLICKED command, and
 * other messages go on to the button's own procedure.
 */
#include "app/win32/image_button.h"

#include <commctrl.h>

namespace app::win32 {

namespace {

constexpr UINT_PTR FOCUSLESS_SUBCLASS = 1;

bool PointerInside(HWND button, LPARAM lParam)
{
    RECT client;
    GetClientRect(button, &client);
    // The casts keep the sign: with the mouse captured, a pointer 5 pixels left of the button
    // arrives as 0xFFFB and must read as -5, not 65531.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    return PtInRect(&client, point) != FALSE;
}

// The button's own mouse handling sets the focus; this one presses, follows the pointer
// while the button holds it, and clicks on release inside, leaving the focus alone.
LRESULT CALLBACK FocuslessProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    // The second press of a double click counts as a press of its own, so quick clicks are not
    // lost.
    case WM_LBUTTONDBLCLK:
        SetCapture(button);
        SendMessageW(button, BM_SETSTATE, TRUE, 0);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == button)
            SendMessageW(button, BM_SETSTATE, PointerInside(button, lParam), 0);
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == button) {
            const bool inside = PointerInside(button, lParam);
            ReleaseCapture();
            SendMessageW(button, BM_SETSTATE, FALSE, 0);
            if (inside)
                SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                             reinterpret_cast<LPARAM>(button));
        }
        return 0;
    case WM_CAPTURECHANGED:
        SendMessageW(button, BM_SETSTATE, FALSE, 0);
        return 0;
    case WM_NCDESTROY:
        RemoveWindowSubclass(button, FocuslessProc, FOCUSLESS_SUBCLASS);
        break;
    default:
        break;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

} // namespace

void MakeFocusless(HWND button)
{
    SetWindowSubclass(button, FocuslessProc, FOCUSLESS_SUBCLASS, 0);
}

} // namespace app::win32
