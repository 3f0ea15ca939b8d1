// The window's design in Win32 terms: each designed control with its class, identifier,
// caption, place and size inside Panel1 at 96 dots per inch, and its styles. The view
// creates them in the order given, which puts the controls that take the focus in the
// designed tab order.
#pragma once

#include "app/window_design.h"

#include <windows.h>

#include <span>
#include <string>

namespace app::win32 {

// The client area as designed.
inline constexpr SIZE DESIGNED_CLIENT{window_design::CLIENT_WIDTH, window_design::CLIENT_HEIGHT};
inline constexpr int DESIGN_DPI = window_design::DESIGN_DPI;
// The font's height in pixels at 96 dots per inch.
inline constexpr int FONT_HEIGHT = window_design::FONT_HEIGHT;

struct TControlDesign {
    int Id;
    const wchar_t* ClassName;
    std::wstring Caption;
    RECT Bounds; // left, top, right, bottom
    DWORD Style;
    DWORD ExStyle;
    bool FitsCaption; // widens to the right where its caption needs more room
};

// Every control, in creation order.
std::span<const TControlDesign> ControlDesigns();

// The window's caption, the font's face and the question box's caption.
const std::wstring& WindowCaption();
const std::wstring& FontFace();
const std::wstring& QuestionCaption();

// A length designed at 96 dots per inch, at dpi.
inline int Scaled(int length, UINT dpi)
{
    return MulDiv(length, static_cast<int>(dpi), DESIGN_DPI);
}

} // namespace app::win32
