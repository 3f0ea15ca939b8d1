/*
 * Watches for the active modal window with a short timer and hands each one that settles to the
 * next queued step, in the order the steps were added. The functions after the driver build such
 * steps: they check that the window is of the expected kind, fill it in and close it as an
 * operator would. On a window of the wrong kind they report a failure and close it, so that the
 * code waiting on it can return. Steps run later than they are made, so whatever they hold by
 * reference or pointer must outlive them.
 */
#include "modal_driver.h"

#include "app/qt/folder_chooser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <gtest/gtest.h>

namespace gui_testing {

namespace {

void CloseModal(QWidget& modal)
{
    if (auto* dialog = qobject_cast<QDialog*>(&modal))
        dialog->reject();
    else
        modal.close();
}

} // namespace

TModalDriver::TModalDriver()
{
    // A modal window runs its own event loop, which keeps this timer firing while the code that
    // opened the window is still waiting.
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Poll(); });
    FTimer.start(5);
}

TModalDriver& TModalDriver::Then(TStep step)
{
    FSteps.push_back(std::move(step));
    return *this;
}

// A box that comes up is only noted in FSeen at the first tick, is given its step at the second,
// about 5 ms later, and is skipped from the third on because it equals FHandled.
void TModalDriver::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A modal window counts once it is still the active one at the next look: a dialog
    // that is about to close (say, right after answering its question box) is left alone.
    const bool settled = modal == FSeen;
    // Updated before any return, so the next tick compares with what was active at this one, even
    // if that was no window.
    FSeen = modal;
    if (modal == nullptr || !settled || modal == FHandled)
        return;
    // Set before the step runs, since the window may stay active for many ticks and would
    // otherwise use up the steps meant for later ones. The QPointer turns null when the window is
    // destroyed, so a new window at the same address is not mistaken for it.
    FHandled = modal;
    TStep step;
    if (FSteps.empty()) {
        FUnexpected << QStringLiteral("%1 \"%2\"").arg(modal->metaObject()->className(), modal->windowTitle());
        step = CloseModal;
    } else {
        // Leaves the queue before it runs: AllStepsDone tells that every step was handed out, not
        // that it has finished.
        step = std::move(FSteps.front());
        FSteps.pop_front();
    }
    // The step runs from the event loop rather than from this timer, so that a step
    // which opens a further modal window does not block the watching.
    QTimer::singleShot(0, modal, [modal, step = std::move(step)] { step(*modal); });
}

TModalDriver::TStep PressInBox(TShownBox& shown, QMessageBox::StandardButton button, std::function<void()> whileShown)
{
    return [&shown, button, whileShown = std::move(whileShown)](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        QAbstractButton* pressed = box != nullptr ? box->button(button) : nullptr;
        if (pressed == nullptr) {
            ADD_FAILURE() << "expected a message box with the button, got " << modal.metaObject()->className();
            CloseModal(modal);
            return;
        }
        // Everything is copied out before the click, which ends the box.
        shown.Shown = true;
        shown.Title = box->windowTitle();
        shown.Text = box->text();
        shown.Icon = box->icon();
        shown.Buttons = box->standardButtons();
        shown.OffsetFromScreenCentre = box->geometry().center() - box->screen()->availableGeometry().center();
        // The code that opened the box is still waiting here, so whileShown sees the state as it
        // was when the box came up.
        if (whileShown)
            whileShown();
        pressed->click();
    };
}

TModalDriver::TStep Cancel()
{
    return [](QWidget& modal) {
        if (qobject_cast<QDialog*>(&modal) == nullptr)
            ADD_FAILURE() << "expected a dialog, got " << modal.metaObject()->className();
        CloseModal(modal);
    };
}

TModalDriver::TStep ChooseFilesAndConfirm(const std::string& folder, const QStringList& names, QStringList& returned)
{
    return [folder, names, &returned](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        if (dialog == nullptr) {
            ADD_FAILURE() << "expected the file dialog, got " << modal.metaObject()->className();
            CloseModal(modal);
            return;
        }
        EXPECT_EQ(dialog->objectName(), QStringLiteral("OpenDialog1"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        // Comes before the names, which are bare and are looked up in the dialog's current folder.
        dialog->setDirectory(QString::fromStdString(folder));
        // Quotes keep a name with spaces whole: a.txt and b c.txt become "a.txt" "b c.txt".
        QStringList quoted;
        for (const QString& name : names)
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        // This edit belongs to Qt's own file dialog; a native one would not have it and findChild
        // would give null.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(quoted.join(QLatin1Char(' ')));
        // Connected before accept, which emits the signal while it runs.
        QObject::connect(dialog, &QFileDialog::filesSelected,
                         [&returned](const QStringList& files) { returned = files; });
        // The cast is needed because accept is protected in QFileDialog but public in QDialog; the
        // virtual call still reaches the override.
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, which checks the files
    };
}

namespace {

// Runs action on the folder chooser's parts and presses its OK button.
TModalDriver::TStep InFolderChooser(std::function<void(QLineEdit& folderBox, QTreeView& folderList)> action)
{
    return [action = std::move(action)](QWidget& modal) {
        auto* chooser = qobject_cast<app::TFolderChooser*>(&modal);
        if (chooser == nullptr) {
            ADD_FAILURE() << "expected the folder chooser, got " << modal.metaObject()->className();
            CloseModal(modal);
            return;
        }
        action(*chooser->findChild<QLineEdit*>(QStringLiteral("FolderBox")),
               *chooser->findChild<QTreeView*>(QStringLiteral("FolderList")));
        // Clicks the real button, so its connection to the chooser is exercised too.
        chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
}

} // namespace

TModalDriver::TStep TypeFolderAndConfirm(const QString& folder, QString* shownAtStart)
{
    return InFolderChooser([folder, shownAtStart](QLineEdit& folderBox, QTreeView&) {
        // Read before setText replaces it.
        if (shownAtStart != nullptr)
            *shownAtStart = folderBox.text();
        folderBox.setText(folder);
    });
}

TModalDriver::TStep PickFolderAndConfirm(const QString& folder)
{
    return InFolderChooser([folder](QLineEdit&, QTreeView& folderList) {
        const auto* folders = qobject_cast<const QFileSystemModel*>(folderList.model());
        // The model gives an invalid index for a path it cannot find, so the folder has to exist
        // for anything to be picked.
        folderList.setCurrentIndex(folders->index(folder));
    });
}

} // namespace gui_testing
