#include "app/win32/window_layout.h"

#include "app/win32/control_ids.h"
#include "platform/win32/wide_text.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace app::win32 {

namespace {

using platform::win32::ToWide;
using window_design::TControlKind;

struct TControlClass {
    const wchar_t* ClassName;
    DWORD Style;
    DWORD ExStyle;
};

// The system's control for each kind.
TControlClass ClassOf(TControlKind kind)
{
    switch (kind) {
    case TControlKind::Label:
        // One line, never wrapped; the view widens it where its caption needs more room.
        return {L"Static", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
    case TControlKind::FileNameLabel:
        return {L"Static", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 0};
    case TControlKind::Memo:
        // Long paths stay on one line: no wrapping, only a vertical scroll bar.
        return {L"Edit", WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN,
                WS_EX_CLIENTEDGE};
    case TControlKind::Edit:
        return {L"Edit", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case TControlKind::PushButton:
        return {L"Button", BS_PUSHBUTTON, 0};
    case TControlKind::ImageButton:
        // Its mouse handling leaves the focus where it is (see image_button.cpp).
        return {L"Button", BS_PUSHBUTTON | BS_ICON, 0};
    case TControlKind::ProgressBar:
        return {PROGRESS_CLASSW, 0, 0};
    }
    throw std::logic_error("a control kind with no Win32 class");
}

struct TControlName {
    std::string_view Name;
    int Id;
};

constexpr TControlName IDS[] = {
    {"Label1", ID_LABEL1},
    {"Memo1", ID_MEMO1},
    {"SpeedButton1", ID_SPEEDBUTTON1},
    {"Button1", ID_BUTTON1},
    {"btnDescompacta", ID_BTNDESCOMPACTA},
    {"Label2", ID_LABEL2},
    {"edtDestino", ID_EDTDESTINO},
    {"SpeedButton2", ID_SPEEDBUTTON2},
    {"btnUpload", ID_BTNUPLOAD},
    {"btnCompacta", ID_BTNCOMPACTA},
    {"pbProgresso", ID_PBPROGRESSO},
    {"btnCancelar", ID_BTNCANCELAR},
    {"lblArquivo", ID_LBLARQUIVO},
};

int IdOf(std::string_view name)
{
    for (const TControlName& control : IDS)
        if (control.Name == name)
            return control.Id;
    throw std::logic_error("a designed control with no identifier");
}

std::wstring Wide(std::string_view text)
{
    return ToWide(std::string(text));
}

std::vector<TControlDesign> MakeControlDesigns()
{
    // The dialog manager tabs along the creation order: the controls that take the focus
    // come first, in the designed tab order; the others keep their designed order after them.
    std::vector<window_design::TControlDesign> designed(window_design::Controls().begin(),
                                                        window_design::Controls().end());
    std::stable_sort(designed.begin(), designed.end(), [](const auto& first, const auto& second) {
        const auto rank = [](int position) { return position > 0 ? position : INT_MAX; };
        return rank(first.TabPosition) < rank(second.TabPosition);
    });
    std::vector<TControlDesign> controls;
    for (const window_design::TControlDesign& design : designed) {
        const TControlClass controlClass = ClassOf(design.Kind);
        DWORD style = WS_CHILD | controlClass.Style;
        if (!design.InProgressStrip)
            style |= WS_VISIBLE; // the strip shows only while work runs
        if (design.TabPosition > 0)
            style |= WS_TABSTOP;
        const window_design::TRect& place = design.Bounds;
        controls.push_back({IdOf(design.Name), controlClass.ClassName, Wide(design.Caption),
                            RECT{place.Left, place.Top, place.Left + place.Width, place.Top + place.Height}, style,
                            controlClass.ExStyle, design.FitsCaption});
    }
    return controls;
}

} // namespace

std::span<const TControlDesign> ControlDesigns()
{
    static const std::vector<TControlDesign> controls = MakeControlDesigns();
    return controls;
}

const std::wstring& WindowCaption()
{
    static const std::wstring caption = Wide(window_design::WINDOW_CAPTION);
    return caption;
}

const std::wstring& FontFace()
{
    static const std::wstring face = Wide(window_design::FONT_FACE);
    return face;
}

const std::wstring& QuestionCaption()
{
    static const std::wstring caption = Wide(window_design::QUESTION_CAPTION);
    return caption;
}

} // namespace app::win32
