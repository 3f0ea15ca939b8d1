// What the window's behaviour (TfrmCompactador) needs from a toolkit: the controls it
// reads and fills, the dialogs and boxes it shows, and a way back onto the window's
// thread. Each view (Qt on Linux, Win32 on Windows) implements it over its own controls
// and holds no decision of its own: every rule lives in the behaviour class.
//
// Text is UTF-8; line breaks in list text are "\n" (a view writes them as its control
// needs). Every member is called on the window's thread, except PostToWindowThread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

class TWindowView {
public:
    // Asked by the folder chooser's OK button with the folder box's text: true lets the
    // chooser close with that folder, false keeps it open.
    using TAcceptFolder = std::function<bool(const std::string& folder)>;

    virtual ~TWindowView() = default;

    // --- Dialogs and boxes (modal) ---

    // The open-file dialog (OpenDialog1): multiple selection, no filter, title or initial
    // folder. The full paths of the selected files in the order the dialog gives them;
    // none when cancelled. It leaves the process's current folder where the dialog ended,
    // so that relative list lines are taken from there.
    virtual std::optional<std::vector<std::string>> PickFiles() = 0;

    // The folder chooser (SelectDirectory1), opened on startFolder, with no help button.
    // The operator picks a folder in its list (the box then shows it without a trailing
    // separator, unless it is a root) or types one. On OK the view calls acceptFolder
    // with the box's text and closes only when it says yes. The confirmed text; none when
    // cancelled.
    virtual std::optional<std::string> PickFolder(const std::string& startFolder,
                                                  const TAcceptFolder& acceptFolder) = 0;

    // A question with Yes and No (Yes the default), over whichever modal window is up;
    // true for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;

    // The message box of a finished command: no icon, the application title as caption,
    // one OK button, centred on the screen.
    virtual void ShowMessage(const std::string& text) = 0;

    // The error box: the error icon, the application title as caption, one OK button,
    // centred on the screen. text is shown exactly as given (never read as markup).
    virtual void ShowError(const std::string& text) = 0;

    // --- The inputs ---

    // The lines of Memo1 exactly as the control holds them (a no-break space stays one);
    // only the empty line after a final line break is left out.
    virtual std::vector<std::string> ListLines() = 0;
    // True when Memo1 is empty or its text ends with a line break.
    virtual bool ListEndsWithLineBreak() = 0;
    // Inserts text at the end of Memo1, as it is.
    virtual void AppendToList(const std::string& text) = 0;

    virtual std::string Destination() = 0;
    virtual void SetDestination(const std::string& text) = 0;

    // --- Work in progress ---

    // true: "Compactar" and "Descompactar" disabled and the busy cursor shown. false:
    // both enabled, the cursor back, and the keyboard focus back on the control that had
    // it before the commands were disabled (unless the operator has moved it since).
    virtual void SetBusy(bool busy) = 0;

    // The progress strip: Begin shows it with an empty bar, no file and Cancel enabled;
    // ShowProgress moves the bar (BarPosition gives its place) and shows label (the file
    // being worked on, after the name of the install's stage); ShowFinished fills the bar and hides the strip a moment later (unless
    // work begins again); Hide hides it at once.
    virtual void BeginProgress() = 0;
    virtual void ShowProgress(std::int64_t done, std::int64_t total, const std::string& label) = 0;
    virtual void ShowFinished() = 0;
    virtual void HideProgress() = 0;
    // The strip's Cancel button: disabled once the work can no longer be cancelled.
    virtual void SetCancelEnabled(bool enabled) = 0;

    // Runs function on the window's thread soon, in the order posted. Safe from any
    // thread. A function still queued when the view goes away is dropped, unrun.
    virtual void PostToWindowThread(std::function<void()> function) = 0;

    // Closes the window, as the operator's close does (the view then asks the behaviour's
    // CloseQuery, which now allows it).
    virtual void CloseWindow() = 0;
};

} // namespace app
