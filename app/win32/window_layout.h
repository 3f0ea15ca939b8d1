// The window's controls as designed at 96 dots per inch: class, identifier, caption, place
// and size inside Panel1, and their styles. The view creates them in this order, which is
// also the tab order of the controls that take the focus.
#pragma once

#include <windows.h>

#include <span>

namespace app::win32 {

// The client area as designed.
inline constexpr SIZE DESIGNED_CLIENT{655, 398};
inline constexpr int DESIGN_DPI = 96;
// Tahoma, 8 points at 96 dots per inch.
inline constexpr int FONT_HEIGHT = -11;
inline constexpr wchar_t FONT_FACE[] = L"Tahoma";

struct TControlDesign {
    int Id;
    const wchar_t* ClassName;
    const wchar_t* Caption;
    RECT Bounds; // left, top, right, bottom
    DWORD Style;
    DWORD ExStyle;
};

// Every control, in creation order.
std::span<const TControlDesign> ControlDesigns();

// A length designed at 96 dots per inch, at dpi.
inline int Scaled(int length, UINT dpi)
{
    return MulDiv(length, static_cast<int>(dpi), DESIGN_DPI);
}

} // namespace app::win32
