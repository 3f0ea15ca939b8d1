#include "app/window_design.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace app::window_design {

namespace {

using enum TControlKind;

// The labels' designed widths are their captions' widths in Tahoma 8 at 96 dots per inch.
// The strip lies in the free band under the list, left of the buttons, above Label2.
constexpr TControlDesign CONTROLS[] = {
    // Name, kind, {left, top, width, height}, caption, tab position, in the strip, fits its caption.
    {"Label1", Label, {16, 24, 34, 13}, "Origem", 0, false, true},
    {"Memo1", Memo, {16, 48, 601, 210}, "", 4, false, false},
    {"SpeedButton1", ImageButton, {623, 48, 23, 22}, "", 0, false, false},
    {"Button1", PushButton, {464, 264, 153, 25}, "Selecionar Arquivos", 5, false, false},
    {"btnDescompacta", PushButton, {464, 307, 153, 25}, "Descompactar", 3, false, false},
    {"Label2", Label, {16, 317, 386, 13},
     "Destino(Informe o caminho e o nome do arquivo com a extensão Ex.:Balomix.zip)", 0, false, true},
    {"edtDestino", Edit, {16, 333, 337, 21}, "", 1, false, false},
    {"SpeedButton2", ImageButton, {359, 333, 23, 22}, "", 0, false, false},
    {"btnUpload", PushButton, {16, 367, 321, 25}, "Upload", 6, false, false},
    {"btnCompacta", PushButton, {464, 367, 153, 25}, "Compactar", 2, false, false},
    {"pbProgresso", ProgressBar, {16, 267, 337, 19}, "", 0, true, false},
    // As high as the window's other buttons.
    {"btnCancelar", PushButton, {359, 264, 90, 25}, "Cancelar", 7, true, false},
    {"lblArquivo", FileNameLabel, {16, 292, 433, 15}, "", 0, true, false},
};

} // namespace

std::span<const TControlDesign> Controls()
{
    return CONTROLS;
}

const TControlDesign& Control(std::string_view name)
{
    for (const TControlDesign& control : CONTROLS)
        if (control.Name == name)
            return control;
    throw std::logic_error("the window has no control " + std::string(name));
}

TRect ProgressStripBounds()
{
    int left = CLIENT_WIDTH, top = CLIENT_HEIGHT, right = 0, bottom = 0;
    for (const TControlDesign& control : CONTROLS) {
        if (!control.InProgressStrip)
            continue;
        left = std::min(left, control.Bounds.Left);
        top = std::min(top, control.Bounds.Top);
        right = std::max(right, control.Bounds.Left + control.Bounds.Width);
        bottom = std::max(bottom, control.Bounds.Top + control.Bounds.Height);
    }
    return {left, top, right - left, bottom - top};
}

int FittedLabelWidth(int scaledDesignedWidth, int captionWidth)
{
    return std::max(scaledDesignedWidth, captionWidth);
}

} // namespace app::window_design
