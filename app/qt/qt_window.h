// The window on Linux: Qt widgets at the places the window's design gives, as a thin view over
// the toolkit-free behaviour (TfrmCompactador), which decides everything the controls
// start. Only Panel1 follows the window's size.
#pragma once

#include "app/principal.h"
#include "app/qt/file_drops.h"
#include "app/qt/progress_strip.h"
#include "app/window_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

namespace app {

class TQtWindow : public QWidget, private TWindowView {
    Q_OBJECT

public:
    explicit TQtWindow(QWidget* parent = nullptr);
    ~TQtWindow() override;

    // The archive "Descompactar" unpacks and the folder it unpacks into; the fixed update
    // paths unless set here.
    void SetUpdatePaths(std::string archive, std::string folder) { FBehaviour.SetUpdatePaths(std::move(archive), std::move(folder)); }
    // From the press of "Compactar" or "Descompactar" until its result has been shown.
    bool IsBusy() const { return FBehaviour.IsBusy(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The behaviour says whether the window may close now (work running is cancelled).
    void closeEvent(QCloseEvent* event) override;
    // Enter on a focused push button presses it, as on Windows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceControls();
    void SetCaptions();
    void FitLabelsToText();
    void SetTabOrder();
    void ConnectHandlers();

    // TWindowView
    std::optional<std::vector<std::string>> PickFiles() override;
    std::optional<std::string> PickFolder(const std::string& startFolder, const TAcceptFolder& acceptFolder) override;
    bool AskYesNo(const std::string& question) override;
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    std::vector<std::string> ListLines() override;
    bool ListEndsWithLineBreak() override;
    void AppendToList(const std::string& text) override;
    std::string Destination() override;
    void SetDestination(const std::string& text) override;
    void SetBusy(bool busy) override;
    void BeginProgress() override;
    void ShowProgress(std::int64_t done, std::int64_t total, const std::string& fileName) override;
    void ShowFinished() override;
    void HideProgress() override;
    void SetCancelEnabled(bool enabled) override;
    void PostToWindowThread(std::function<void()> function) override;
    void CloseWindow() override;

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
    // Each of the panel's own controls and its name in the window's design (the strip
    // places its own).
    struct TDesignedWidget {
        QWidget* Control;
        std::string_view Name;
    };
    const TDesignedWidget FDesignedWidgets[10] = {
        {&Label1, "Label1"},         {&Memo1, "Memo1"},           {&SpeedButton1, "SpeedButton1"},
        {&Button1, "Button1"},       {&btnDescompacta, "btnDescompacta"}, {&Label2, "Label2"},
        {&edtDestino, "edtDestino"}, {&SpeedButton2, "SpeedButton2"}, {&btnUpload, "btnUpload"},
        {&btnCompacta, "btnCompacta"},
    };
    TFileDrops FListDrops;
    TFileDrops FDestinationDrops;
    QTimer FStripHideTimer; // hides the strip a moment after a silent success

    bool FBusyCursor = false;
    // The focus before the commands were disabled, and where disabling them moved it.
    QPointer<QWidget> FFocusBeforeWork;
    QPointer<QWidget> FFocusDuringWork;
    // Last, so that it is destroyed first: its worker is stopped while the window is whole.
    TfrmCompactador FBehaviour{*this};
};

} // namespace app
