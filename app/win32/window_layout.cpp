#include "app/win32/window_layout.h"

#include "app/win32/control_ids.h"

#include <commctrl.h>

namespace app::win32 {

namespace {

constexpr RECT At(int left, int top, int width, int height)
{
    return RECT{left, top, left + width, top + height};
}

constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;
// A label shows its text on one line, cut at its designed width where a wider font stands in.
constexpr DWORD LABEL = CHILD | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
constexpr DWORD PUSH_BUTTON = CHILD | WS_TABSTOP | BS_PUSHBUTTON;
// The image buttons take no focus: no tab stop, and their mouse handling leaves the focus.
constexpr DWORD IMAGE_BUTTON = CHILD | BS_PUSHBUTTON | BS_ICON;
// Long paths stay on one line: no wrapping, only a vertical scroll bar.
constexpr DWORD MEMO = CHILD | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;
constexpr DWORD EDIT = CHILD | WS_TABSTOP | ES_AUTOHSCROLL;
// The progress strip, in the free band under the list; hidden while nothing runs.
constexpr DWORD STRIP = WS_CHILD;

// Tab order: edtDestino, btnCompacta, btnDescompacta, Memo1, Button1, btnUpload; the
// controls that take no focus may go anywhere among them.
constexpr TControlDesign CONTROLS[] = {
    {ID_LABEL1, L"Static", L"Origem", At(16, 24, 34, 13), LABEL, 0},
    {ID_LABEL2, L"Static", L"Destino(Informe o caminho e o nome do arquivo com a extensão Ex.:Balomix.zip)",
     At(16, 317, 386, 13), LABEL, 0},
    {ID_EDTDESTINO, L"Edit", L"", At(16, 333, 337, 21), EDIT, WS_EX_CLIENTEDGE},
    {ID_SPEEDBUTTON2, L"Button", L"", At(359, 333, 23, 22), IMAGE_BUTTON, 0},
    {ID_BTNCOMPACTA, L"Button", L"Compactar", At(464, 367, 153, 25), PUSH_BUTTON, 0},
    {ID_BTNDESCOMPACTA, L"Button", L"Descompactar", At(464, 307, 153, 25), PUSH_BUTTON, 0},
    {ID_MEMO1, L"Edit", L"", At(16, 48, 601, 210), MEMO, WS_EX_CLIENTEDGE},
    {ID_SPEEDBUTTON1, L"Button", L"", At(623, 48, 23, 22), IMAGE_BUTTON, 0},
    {ID_BUTTON1, L"Button", L"Selecionar Arquivos", At(464, 264, 153, 25), PUSH_BUTTON, 0},
    {ID_BTNUPLOAD, L"Button", L"Upload", At(16, 367, 321, 25), PUSH_BUTTON, 0},
    {ID_PBPROGRESSO, PROGRESS_CLASSW, L"", At(16, 267, 337, 19), STRIP, 0},
    {ID_BTNCANCELAR, L"Button", L"Cancelar", At(359, 264, 90, 25), STRIP | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {ID_LBLARQUIVO, L"Static", L"", At(16, 292, 433, 15), STRIP | SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 0},
};

} // namespace

std::span<const TControlDesign> ControlDesigns()
{
    return CONTROLS;
}

} // namespace app::win32
