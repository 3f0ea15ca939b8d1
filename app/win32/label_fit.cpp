/*
 * Measures captions as their controls draw them and widens the labels that would otherwise be cut.
 * FitLabelsToCaptions works from the design table and measures with the font each label reports,
 * so it has to run after the labels have been given their fonts. AnswerCaptionWidthQuery offers
 * the same measurement through a registered message.
 */
#include "app/win32/label_fit.h"

#include "app/win32/window_layout.h"

#include <string>

namespace app::win32 {

int CaptionWidth(HWND control)
{
    std::wstring caption(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    caption.resize(static_cast<std::size_t>(GetWindowTextW(control, caption.data(), static_cast<int>(caption.size()))));
    const HDC context = GetDC(control);
    if (context == nullptr)
        return 0;
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    // Without a font of its own the control is measured in the device context's default font, and
    // nothing has to be selected back.
    const HGDIOBJ previous = font != nullptr ? SelectObject(context, font) : nullptr;
    // Measured as a static control draws its one line.
    RECT extent{0, 0, 0, 0};
    DrawTextW(context, caption.c_str(), static_cast<int>(caption.size()), &extent,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS | DT_LEFT);
    if (previous != nullptr)
        SelectObject(context, previous);
    ReleaseDC(control, context);
    return extent.right - extent.left;
}

void FitLabelsToCaptions(HWND panel, UINT dpi)
{
    for (const TControlDesign& design : ControlDesigns()) {
        if (!design.FitsCaption)
            continue;
        const HWND label = GetDlgItem(panel, design.Id);
        const int width =
            window_design::FittedLabelWidth(Scaled(design.Bounds.right - design.Bounds.left, dpi), CaptionWidth(label));
        // Just the height is taken from the current rectangle; SWP_NOMOVE keeps the position.
        RECT place;
        GetWindowRect(label, &place);
        SetWindowPos(label, nullptr, 0, 0, width, place.bottom - place.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

bool AnswerCaptionWidthQuery(HWND panel, UINT message, WPARAM control, LRESULT& answer)
{
    // Registration returns 0 when it fails, and 0 is also the number of WM_NULL, hence the extra
    // test below.
    static const UINT query = RegisterWindowMessageW(CAPTION_WIDTH_QUERY_MESSAGE);
    if (message != query || query == 0)
        return false;
    const auto window = reinterpret_cast<HWND>(control);
    answer = IsChild(panel, window) ? CaptionWidth(window) : 0;
    return true;
}

} // namespace app::win32
