// The window's controls as the test driver finds them: the main window's class and each
// control's identifier inside Panel1.
#pragma once

namespace app::win32 {

inline constexpr wchar_t MAIN_WINDOW_CLASS[] = L"TfrmCompactador";
inline constexpr wchar_t PANEL_CLASS[] = L"TPanel";
// A registered message the window answers with a global atom holding a control's font
// face (low word) and the font's height in pixels, negated (high word, signed): GDI fonts
// can only be read in the window's own process.
inline constexpr wchar_t FONT_QUERY_MESSAGE[] = L"Compactador.FontOf";
// A registered message the window answers with which of its icons are set: bit 0 the big
// one (task bar, Alt+Tab), bit 1 the small one (caption). Wine answers WM_GETICON from
// another process with nothing, so the window reads its own.
inline constexpr wchar_t ICON_QUERY_MESSAGE[] = L"Compactador.IconsSet";

enum TControlId : int {
    ID_PANEL1 = 100,
    ID_LABEL1,
    ID_MEMO1,
    ID_SPEEDBUTTON1,
    ID_BUTTON1,
    ID_BTNDESCOMPACTA,
    ID_LABEL2,
    ID_EDTDESTINO,
    ID_SPEEDBUTTON2,
    ID_BTNUPLOAD,
    ID_BTNCOMPACTA,
    ID_PBPROGRESSO,
    ID_BTNCANCELAR,
    ID_LBLARQUIVO,
};

} // namespace app::win32
