// TfrmCompactador: the program's only window. It holds the list of files to pack, the
// archive's destination, two folder pickers and the buttons that run the archive commands.
// Controls keep the places they were designed at; only Panel1 follows the window's size.
#pragma once

#include "app/archive_job.h"
#include "app/file_drops.h"
#include "app/progress_strip.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace app {

class TfrmCompactador : public QWidget {
    Q_OBJECT

public:
    explicit TfrmCompactador(QWidget* parent = nullptr);

    // The archive "Descompactar" unpacks and the folder it unpacks into; the fixed update
    // paths unless set here.
    void SetUpdatePaths(std::string archive, std::string folder);

    // From the press of "Compactar" or "Descompactar" until its result has been shown.
    bool IsBusy() const { return FBusy; }

    ~TfrmCompactador() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Closing during work asks nothing: the work is cancelled and the window closes.
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceControls();
    void SetCaptions();
    void FitLabelsToText();
    void SetTabOrder();
    void ConnectHandlers();

    // Runs a handler; a failure that leaves it is shown in the error box and the window
    // stays as it was.
    void RunHandler(void (TfrmCompactador::*handler)());

    void Button1Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void btnCompactaClick();
    void btnDescompactaClick();

    // Runs an archive command on the worker: the buttons that start work are disabled,
    // the cursor shows work in progress and the progress strip appears until it ends.
    // onSuccess runs on the window's thread once the command has finished well.
    void StartWork(TArchiveJob::TWork work, std::function<void()> onSuccess);
    void WorkProgressed(std::int64_t done, std::int64_t total, const QString& fileName);
    void WorkFinished(std::exception_ptr failure);
    void SetWorkingLook(bool working);

    // Files dropped on the list become new lines, a dropped folder its regular files;
    // a file dropped on the destination box becomes its text.
    void DropOnList(const QStringList& paths);
    void DropOnDestination(const QStringList& paths);

    // Adds each path as a new line at the end of Memo1.
    void AppendToMemo(const std::vector<std::string>& lines);
    // The folder the pickers start in: the program's own folder, with a trailing separator.
    static QString PickerStartFolder();

    std::string FUpdateArchive;
    std::string FUpdateFolder;

    const QPixmap ImageList1; // the one 16 x 16 image both image buttons show

    QLabel Panel1{this};
    QLabel Label1{&Panel1};
    QPlainTextEdit Memo1{&Panel1};
    QToolButton SpeedButton1{&Panel1};
    QPushButton Button1{&Panel1};
    QPushButton btnDescompacta{&Panel1};
    QLabel Label2{&Panel1};
    QLineEdit edtDestino{&Panel1};
    QToolButton SpeedButton2{&Panel1};
    QPushButton btnUpload{&Panel1};
    QPushButton btnCompacta{&Panel1};
    TProgressStrip pnlProgresso{&Panel1};
    TFileDrops FListDrops{*Memo1.viewport(), [this](const QStringList& paths) { DropOnList(paths); }};
    TFileDrops FDestinationDrops{edtDestino, [this](const QStringList& paths) { DropOnDestination(paths); }};
    QTimer FStripHideTimer; // hides the strip a moment after a silent success

    bool FBusy = false;
    bool FClosing = false;
    bool FBusyCursor = false;
    std::function<void()> FOnSuccess;
    // Last, so that it is destroyed first: its worker is stopped while the window is whole.
    TArchiveJob FJob;
};

} // namespace app
