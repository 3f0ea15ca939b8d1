// The window as it was designed, free of any toolkit: its caption, its client size and
// font at 96 dots per inch, and every control of Panel1 with its kind, place, size, caption
// and place in the tab order, including the progress strip that shows work at work. Both
// views build their controls from this one description; each maps a kind onto its own
// toolkit's control.
#pragma once

#include <span>
#include <string_view>

namespace app::window_design {

// Places and sizes are in pixels at this DPI; each view scales them to its screen.
inline constexpr int DESIGN_DPI = 96;

inline constexpr std::string_view WINDOW_NAME = "frmCompactador";
inline constexpr std::string_view WINDOW_CAPTION = "Compactados e  Descompactador";
inline constexpr int CLIENT_WIDTH = 655;
inline constexpr int CLIENT_HEIGHT = 398;

// Tahoma, 8 points: a character height of 11 pixels at 96 dots per inch (a negative height
// names the characters' height without the font's internal leading).
inline constexpr std::string_view FONT_FACE = "Tahoma";
inline constexpr int FONT_POINTS = 8;
inline constexpr int FONT_HEIGHT = -11;

// The panel that fills the client area and carries every control; its caption lies behind
// Memo1 until the window is enlarged.
inline constexpr std::string_view PANEL_NAME = "Panel1";
inline constexpr std::string_view PANEL_CAPTION = "Panel1";

// ImageList1: the one image both image buttons show, this many pixels square.
inline constexpr int IMAGE_SIZE = 16;

// The caption of the question box (Yes and No).
inline constexpr std::string_view QUESTION_CAPTION = "Confirm";

// How long the full bar of a job that ended without a box stays in view.
inline constexpr int FINISHED_STRIP_MS = 600;

// The progress strip's label during an install: the stage before the file it is on, and
// what the window waits for while it closes.
inline constexpr std::string_view STRIP_PREPARING = "Preparando: ";
inline constexpr std::string_view STRIP_INSTALLING = "Instalando: ";
inline constexpr std::string_view STRIP_WAITING_FOR_INSTALL = "Aguardando o fim da instalação…";

enum class TControlKind {
    Label,         // one line of text
    FileNameLabel, // one line naming a file; a long path loses its middle to an ellipsis
    Memo,          // multi-line edit, vertical scroll bar, long lines kept on one line
    Edit,          // single-line edit
    PushButton,
    ImageButton, // the folder image on a normal button face; takes no keyboard focus
    ProgressBar,
};

struct TRect {
    int Left;
    int Top;
    int Width;
    int Height;
};

struct TControlDesign {
    std::string_view Name;
    TControlKind Kind;
    TRect Bounds;             // in Panel1, at DESIGN_DPI
    std::string_view Caption; // UTF-8; empty for a control that holds the operator's text
    int TabPosition;          // 1, 2, ... along the tab order; 0 for a control that takes no focus
    bool InProgressStrip;     // shown only while work runs
    bool FitsCaption;         // a label that widens to the right where its caption needs more room
};

// Every control of Panel1, in the order they were designed.
std::span<const TControlDesign> Controls();

// The control named name; throws std::logic_error for a name the design lacks.
const TControlDesign& Control(std::string_view name);

// The band the progress strip's controls take together, in Panel1.
TRect ProgressStripBounds();

// A caption-fitting label's width: its scaled designed width, or its caption's width in
// the label's own font where that is wider.
int FittedLabelWidth(int scaledDesignedWidth, int captionWidth);

} // namespace app::window_design
