// Plays the operator's part in modal windows: while a button handler waits in a dialog or
// message box, the driver notices each modal window that comes up and runs the next
// scripted step on it. A modal window nobody scripted is recorded and closed, so a test
// never hangs on a box it did not expect.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>

namespace gui_testing {

// What a message box showed.
struct TShownBox {
    bool Shown = false;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    QPoint OffsetFromScreenCentre; // of the box's middle
};

class TModalDriver {
public:
    using TStep = std::function<void(QWidget& modal)>;

    TModalDriver();

    // Adds a step for the next modal window to come up.
    TModalDriver& Then(TStep step);

    bool AllStepsDone() const { return FSteps.empty(); }
    // Class names and titles of modal windows that came up with no step left for them.
    const QStringList& Unexpected() const { return FUnexpected; }

private:
    void Poll();

    QTimer FTimer;
    std::deque<TStep> FSteps;
    QPointer<QWidget> FSeen;
    QPointer<QWidget> FHandled;
    QStringList FUnexpected;
};

// Records a message box into shown, runs whileShown (if any) with the box still up, and
// presses its button.
TModalDriver::TStep PressInBox(TShownBox& shown, QMessageBox::StandardButton button = QMessageBox::Ok,
                               std::function<void()> whileShown = {});

// Cancels a dialog.
TModalDriver::TStep Cancel();

// In the file dialog: goes to folder, types the names and confirms; keeps the files the
// dialog confirmed in returned.
TModalDriver::TStep ChooseFilesAndConfirm(const std::string& folder, const QStringList& names, QStringList& returned);

// In the folder chooser: types the folder into its folder box and presses OK. The box's
// text as the chooser opened is kept in shownAtStart, when given.
TModalDriver::TStep TypeFolderAndConfirm(const QString& folder, QString* shownAtStart = nullptr);

// In the folder chooser: picks the folder in its folder list and presses OK.
TModalDriver::TStep PickFolderAndConfirm(const QString& folder);

} // namespace gui_testing
