// TfrmCompactador: the program's only window, as behaviour free of any toolkit. It holds
// what the window decides: the source list's lines and how they are appended, the
// destination, each button's handler, the folder chooser's OK rules, the boxes' texts,
// and the work that runs off the window's thread with its progress, cancel and closing.
// A view (TWindowView) shows it with a toolkit's controls and calls its handlers.
#pragma once

#include "app/archive_job.h"
#include "app/window_view.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

class TfrmCompactador {
public:
    explicit TfrmCompactador(TWindowView& view);
    // Work still running is cancelled (where it may be) and waited for.
    ~TfrmCompactador();
    TfrmCompactador(const TfrmCompactador&) = delete;
    TfrmCompactador& operator=(const TfrmCompactador&) = delete;

    // The archive "Descompactar" unpacks and the folder it unpacks into; the fixed update
    // paths unless set here.
    void SetUpdatePaths(std::string archive, std::string folder);

    // From the start of work until its result has been shown.
    bool IsBusy() const { return FBusy; }

    // The handlers of the window's controls. A failure that leaves one is shown in the
    // error box and the window stays as it was.
    void Button1Click();        // "Selecionar Arquivos": the chosen files become new lines
    void SpeedButton1Click();   // beside the list: a chosen folder's files and folders become new lines
    void SpeedButton2Click();   // beside the destination: a chosen folder becomes the destination
    void btnCompactaClick();    // "Compactar": packs the list into the destination
    void btnDescompactaClick(); // "Descompactar": unpacks the update archive
    // "Cancelar" on the progress strip, and Escape: stops running work if it still may.
    void btnCancelarClick();

    // Files dropped from a file manager: on the list each path becomes a new line (a
    // folder its own line); on the destination box the first path becomes its text.
    void DropOnList(const std::vector<std::string>& paths);
    void DropOnDestination(const std::vector<std::string>& paths);

    // The window is about to close: true when it may close now. Running work is
    // cancelled and the window closes at once; work that can no longer be cancelled is
    // waited for, and the window closes (CloseWindow) when it ends. Nothing is shown for
    // work that ends while the window closes.
    bool CloseQuery();

    // Runs work on the worker as the archive buttons do: commands disabled, busy cursor,
    // the progress strip until it ends. onSuccess runs on the window's thread once the
    // work has finished well; a failure goes to the error box, a cancel shows nothing.
    using TWork = TArchiveJob::TWork;
    void RunWork(TWork work, std::function<void()> onSuccess);

private:
    // Runs a handler, showing a failure that leaves it in the error box.
    void RunHandler(void (TfrmCompactador::*handler)());
    void DoButton1Click();
    void DoSpeedButton1Click();
    void DoSpeedButton2Click();
    void DoCompacta();
    void DoDescompacta();

    // The folder chooser with the OK rules; creates a confirmed folder that does not
    // exist. None when cancelled.
    std::optional<std::string> SelectDirectory();
    // Adds each path as a new line at the end of Memo1.
    void AppendToList(const std::vector<std::string>& lines);
    void ShowFailure(const std::exception& error);

    // Shows the work's progress, label naming its stage and file.
    void WorkProgressed(std::int64_t done, std::int64_t total, const std::string& label);
    void WorkCancellable(bool cancellable);
    void WorkFinished(std::exception_ptr failure);

    TWindowView& FView;
    std::string FUpdateArchive;
    std::string FUpdateFolder;
    bool FBusy = false;
    bool FClosing = false;      // the window closes once the work has ended
    bool FCloseWhenDone = false; // the close waits for work that could not be cancelled
    std::int64_t FLastDone = 0;  // the bar as the work last reported it
    std::int64_t FLastTotal = 0;
    std::function<void()> FOnSuccess;
    // Last, so that it is destroyed first: its worker is stopped while the rest is whole.
    TArchiveJob FJob;
};

} // namespace app
