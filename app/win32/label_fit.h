// Labels whose captions fit: a label designed to its caption's width in Tahoma 8 at 96 dots
// per inch is cut where another font or another DPI makes the caption wider than the
// scaled width; such a label widens to the right, as far as its caption measures.
#pragma once

#include <windows.h>

namespace app::win32 {

// A registered message the window answers with the width in pixels of a control's caption
// (wParam, the control) in the control's own font, as the control draws it: text can only
// be measured in the window's own process.
inline constexpr wchar_t CAPTION_WIDTH_QUERY_MESSAGE[] = L"Compactador.CaptionWidth";

// The caption's width, in pixels, of control in its own font.
int CaptionWidth(HWND control);

// Widens each caption-fitting label of panel, laid out for dpi, whose caption needs more
// room than its scaled designed width; nothing else moves.
void FitLabelsToCaptions(HWND panel, UINT dpi);

// The answer to CAPTION_WIDTH_QUERY_MESSAGE for control, a control of panel (0 for any
// other window); false when message is not that query.
bool AnswerCaptionWidthQuery(HWND panel, UINT message, WPARAM control, LRESULT& answer);

} // namespace app::win32
