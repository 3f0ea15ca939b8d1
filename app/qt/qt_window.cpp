/*
 * Builds the window from its design table and passes clicks, drops and close requests to
 * FBehaviour, which calls back through the TWindowView methods to read or change the controls.
 * Text crosses that border as UTF-8 std::string and is QString on this side. Work is bracketed by
 * SetBusy(true) and SetBusy(false), with the progress strip run by its own calls in between or
 * after. Code on another thread gets to the controls by way of PostToWindowThread.
 */
#include "app/qt/qt_window.h"

#include "app/progress_tally.h"
#include "app/qt/designed_place.h"
#include "app/qt/folder_chooser.h"
#include "app/qt/memo_lines.h"
#include "app/qt/message_boxes.h"
#include "app/qt/window_images.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QtMath>
#include <QShortcut>
#include <QTextCursor>

#include <algorithm>
#include <utility>

namespace app {

namespace {

// Tahoma 8 pt. The layout was designed for Tahoma's widths; where a wider font stands in
// for it, the font is condensed until the widest label's caption takes the room designed
// for it.
QFont WindowFont()
{
    // The tightest label sets the stretch for the whole window. A caption that needs 120 pixels in
    // a label 90 wide gives 90 * 100 / 120 = 75 percent; division rounds down, towards the
    // narrower font. If all captions fit, the font is left as it is.
    QFont font(DesignedText(window_design::FONT_FACE));
    font.setPointSize(window_design::FONT_POINTS);
    const QFontMetrics metrics(font);
    int stretch = 100;
    for (const window_design::TControlDesign& control : window_design::Controls()) {
        const int needed = metrics.horizontalAdvance(DesignedText(control.Caption));
        if (control.FitsCaption && needed > control.Bounds.Width)
            stretch = std::min(stretch, control.Bounds.Width * 100 / needed);
    }
    if (stretch < 100)
        font.setStretch(stretch);
    return font;
}

std::vector<std::string> ToStrings(const QStringList& texts)
{
    std::vector<std::string> strings;
    strings.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts)
        strings.push_back(text.toStdString());
    return strings;
}

} // namespace

// The list's drops are watched on the viewport, since that child of the text edit receives the
// drag events. FBehaviour is declared after both drop members and does not exist yet when these
// lambdas are made; they use it only once a drop arrives.
TQtWindow::TQtWindow(QWidget* parent)
    : QWidget(parent),
      ImageList1(FolderImage()),
      FListDrops(*Memo1.viewport(), [this](const QStringList& paths) { FBehaviour.DropOnList(ToStrings(paths)); }),
      FDestinationDrops(edtDestino,
                        [this](const QStringList& paths) { FBehaviour.DropOnDestination(ToStrings(paths)); })
{
    setObjectName(DesignedText(window_design::WINDOW_NAME));
    setWindowTitle(DesignedText(window_design::WINDOW_CAPTION));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // Set before the labels are measured, because the controls inherit this font.
    setFont(WindowFont());
    setBackgroundRole(QPalette::Button);
    resize(window_design::CLIENT_WIDTH, window_design::CLIENT_HEIGHT);

    // The order matters: SetTabOrder finds controls by the object names PlaceControls gives them,
    // and FitLabelsToText measures the captions SetCaptions has put in and overrides the designed
    // sizes.
    PlaceControls();
    SetCaptions();
    FitLabelsToText();
    SetTabOrder();
    ConnectHandlers();
    edtDestino.setFocus();

    FStripHideTimer.setSingleShot(true);
    FStripHideTimer.setInterval(window_design::FINISHED_STRIP_MS);
    connect(&FStripHideTimer, &QTimer::timeout, &pnlProgresso, &QWidget::hide);
}

TQtWindow::~TQtWindow()
{
    // Override cursors form a stack that belongs to the application, so a window destroyed during
    // work has to take its own one off or the busy cursor would outlive it.
    if (FBusyCursor)
        QApplication::restoreOverrideCursor();
}

void TQtWindow::PlaceControls()
{
    for (const auto& [control, name] : FDesignedWidgets) {
        control->setObjectName(DesignedText(name));
        control->setGeometry(DesignedRect(window_design::Control(name).Bounds));
    }

    Panel1.setObjectName(DesignedText(window_design::PANEL_NAME));
    Panel1.setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1.setAutoFillBackground(true);
    Panel1.setBackgroundRole(QPalette::Button);
    Panel1.setGeometry(rect());

    // A long path stays on one line; the list scrolls vertically, and Tab moves on to
    // the next control instead of typing a tab.
    Memo1.setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1.setTabChangesFocus(true);

    for (QToolButton* imageButton : {&SpeedButton1, &SpeedButton2}) {
        imageButton->setIcon(QIcon(ImageList1));
        imageButton->setIconSize(QSize(window_design::IMAGE_SIZE, window_design::IMAGE_SIZE));
        imageButton->setAutoRaise(false);
        // A click on an image button leaves the focus in the control the operator was using.
        imageButton->setFocusPolicy(Qt::NoFocus);
    }
}

void TQtWindow::SetCaptions()
{
    Panel1.setText(DesignedText(window_design::PANEL_CAPTION));
    Panel1.setAlignment(Qt::AlignCenter);
    for (const auto& [control, name] : FDesignedWidgets) {
        const QString caption = DesignedText(window_design::Control(name).Caption);
        // Controls that are neither a label nor a push button, such as the memo, the edit box and
        // the image buttons, get no caption.
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(caption);
        else if (auto* button = qobject_cast<QPushButton*>(control))
            button->setText(caption);
    }
}

void TQtWindow::FitLabelsToText()
{
    // The labels were sized for their captions in Tahoma; where the font in use needs more
    // room, a label widens to the right, as far as its caption measures (and grows down
    // should the font be taller), from its designed place.
    for (const auto& [control, name] : FDesignedWidgets) {
        const window_design::TControlDesign& design = window_design::Control(name);
        auto* label = qobject_cast<QLabel*>(control);
        if (label == nullptr || !design.FitsCaption)
            continue;
        // Rounded up so that a fraction of a pixel does not cut the last letter: 61.2 becomes 62.
        const int captionWidth = qCeil(QFontMetricsF(label->font()).horizontalAdvance(label->text()));
        label->resize(window_design::FittedLabelWidth(design.Bounds.Width, captionWidth),
                      std::max(design.Bounds.Height, label->fontMetrics().height()));
    }
}

void TQtWindow::SetTabOrder()
{
    // Controls with a tab position above zero are sorted by it and linked in pairs: positions 1, 2
    // and 3 give the links 1-2 and 2-3. Writing the bound as i + 1 keeps an empty list from
    // wrapping around below zero.
    std::vector<std::pair<int, QWidget*>> order;
    for (const window_design::TControlDesign& design : window_design::Controls())
        if (design.TabPosition > 0)
            order.emplace_back(design.TabPosition, findChild<QWidget*>(DesignedText(design.Name)));
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i].second, order[i + 1].second);
}

void TQtWindow::ConnectHandlers()
{
    connect(&Button1, &QPushButton::clicked, this, [this] { FBehaviour.Button1Click(); });
    connect(&SpeedButton1, &QToolButton::clicked, this, [this] { FBehaviour.SpeedButton1Click(); });
    connect(&SpeedButton2, &QToolButton::clicked, this, [this] { FBehaviour.SpeedButton2Click(); });
    connect(&btnCompacta, &QPushButton::clicked, this, [this] { FBehaviour.btnCompactaClick(); });
    connect(&btnDescompacta, &QPushButton::clicked, this, [this] { FBehaviour.btnDescompactaClick(); });
    connect(&pnlProgresso.CancelButton(), &QPushButton::clicked, this, [this] { FBehaviour.btnCancelarClick(); });

    // Escape stops running work, wherever the focus is in the window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut does not depend on the cancel button's state, so btnCancelarClick can also be
    // called while nothing runs or after the button has been disabled.
    connect(escape, &QShortcut::activated, this, [this] { FBehaviour.btnCancelarClick(); });

    for (QPushButton* button : {&Button1, &btnDescompacta, &btnUpload, &btnCompacta, &pnlProgresso.CancelButton()})
        button->installEventFilter(this);
}

bool TQtWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        // Key_Return is the main key and Key_Enter the one on the keypad. Returning true ends the
        // key press here, so it does not travel on to the button or its parents.
        if (button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (button->isEnabled())
                button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TQtWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Panel1.setGeometry(rect());
}

void TQtWindow::closeEvent(QCloseEvent* event)
{
    // The base class leaves the event accepted, which closes the window; ignoring it keeps the
    // window open.
    if (FBehaviour.CloseQuery())
        QWidget::closeEvent(event);
    else
        event->ignore();
}

std::optional<std::vector<std::string>> TQtWindow::PickFiles()
{
    QFileDialog OpenDialog1(this);
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setFileMode(QFileDialog::ExistingFiles);
    // The files as the dialog confirmed them; its selection may still change while it closes.
    QStringList confirmed;
    connect(&OpenDialog1, &QFileDialog::filesSelected, this,
            [&confirmed](const QStringList& files) { confirmed = files; });
    // Cancel gives nullopt, which the caller can tell from a list of files, and leaves the
    // process's current folder unchanged.
    if (OpenDialog1.exec() != QDialog::Accepted)
        return std::nullopt;
    // Like the system's file dialog, the dialog leaves the process in the folder it ended
    // in; relative paths in the list are then taken from there.
    QDir::setCurrent(OpenDialog1.directory().absolutePath());
    std::vector<std::string> paths;
    for (const QString& path : confirmed)
        paths.push_back(QDir::toNativeSeparators(path).toStdString());
    return paths;
}

std::optional<std::string> TQtWindow::PickFolder(const std::string& startFolder, const TAcceptFolder& acceptFolder)
{
    // Uses exec() rather than Execute(), so no folder is created here; the caller gets only the
    // text that acceptFolder agreed to.
    TFolderChooser SelectDirectory1(this, QString::fromStdString(startFolder), acceptFolder);
    if (SelectDirectory1.exec() != QDialog::Accepted)
        return std::nullopt;
    return SelectDirectory1.Directory().toStdString();
}

bool TQtWindow::AskYesNo(const std::string& question)
{
    // The question can come from acceptFolder while the folder chooser is still open. It then has
    // to belong to that dialog, not to the window blocked beneath it.
    QWidget* over = QApplication::activeModalWidget();
    return app::AskYesNo(over != nullptr ? over : this, QString::fromStdString(question));
}

void TQtWindow::ShowMessage(const std::string& text)
{
    // The app:: prefix is needed: the member of the same name hides the free function.
    app::ShowMessage(this, QString::fromStdString(text));
}

void TQtWindow::ShowError(const std::string& text)
{
    app::ShowError(this, QString::fromStdString(text));
}

std::vector<std::string> TQtWindow::ListLines()
{
    return MemoLines(*Memo1.document());
}

bool TQtWindow::ListEndsWithLineBreak()
{
    return EndsWithLineBreak(*Memo1.document());
}

void TQtWindow::AppendToList(const std::string& text)
{
    // Inserts through a cursor of its own rather than the memo's, so a selection the operator has
    // made is not replaced. No line break is added; a caller that wants a new line checks
    // ListEndsWithLineBreak and puts the break into text.
    QTextCursor end(Memo1.document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromStdString(text));
}

std::string TQtWindow::Destination()
{
    return edtDestino.text().toStdString();
}

void TQtWindow::SetDestination(const std::string& text)
{
    edtDestino.setText(QString::fromStdString(text));
}

// Disables the two commands during work and gives the focus back afterwards. If btnCompacta was
// pressed with the focus on it, it is remembered, Qt moves the focus on as the button is disabled,
// and that second place is remembered too. If the focus is still there at the end, it returns to
// btnCompacta.
void TQtWindow::SetBusy(bool busy)
{
    if (busy) {
        // Read before the buttons are disabled, since disabling the focused one moves the focus. A
        // widget outside this window is not remembered, so the end of work does not pull the focus
        // over from elsewhere.
        FFocusBeforeWork = QApplication::focusWidget();
        if (FFocusBeforeWork != nullptr && !isAncestorOf(FFocusBeforeWork))
            FFocusBeforeWork = nullptr;
    }
    // On the way back this has to come before setFocus below, because a disabled button cannot
    // take the focus.
    btnCompacta.setEnabled(!busy);
    btnDescompacta.setEnabled(!busy);
    if (busy) {
        // Where Qt moved the focus off a disabled button; the focus goes back at the end
        // unless the operator has moved it since to a control that stays. A click on
        // "Cancelar" does not count: the strip goes, and Qt would give its focus to the
        // next control in the tab order.
        FFocusDuringWork = focusWidget();
    } else if (FFocusBeforeWork != nullptr &&
               (focusWidget() == FFocusDuringWork || pnlProgresso.isAncestorOf(focusWidget()))) {
        FFocusBeforeWork->setFocus(Qt::OtherFocusReason);
    }
    // FBusyCursor records whether this window has put a cursor on the application's stack, so
    // repeated calls with the same value neither add a second one nor remove another's.
    if (busy && !FBusyCursor)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else if (!busy && FBusyCursor)
        QApplication::restoreOverrideCursor();
    FBusyCursor = busy;
}

void TQtWindow::BeginProgress()
{
    // A job started soon after a finished one would otherwise have its strip hidden halfway by the
    // earlier job's timer.
    FStripHideTimer.stop();
    pnlProgresso.Begin();
}

void TQtWindow::ShowProgress(std::int64_t done, std::int64_t total, const std::string& fileName)
{
    pnlProgresso.ShowProgress(done, total, QString::fromStdString(fileName));
}

void TQtWindow::ShowFinished()
{
    pnlProgresso.ShowFinished();
    // The full bar stays visible for FINISHED_STRIP_MS before the strip goes.
    FStripHideTimer.start();
}

void TQtWindow::HideProgress()
{
    FStripHideTimer.stop();
    pnlProgresso.hide();
}

void TQtWindow::SetCancelEnabled(bool enabled)
{
    // Lasts until the next Begin, which enables the button again.
    pnlProgresso.CancelButton().setEnabled(enabled);
}

void TQtWindow::PostToWindowThread(std::function<void()> function)
{
    // Queued even when called on the window's own thread: the function runs later, from the event
    // loop, and not inside this call. Calls still waiting when the window is destroyed are
    // dropped.
    QMetaObject::invokeMethod(this, std::move(function), Qt::QueuedConnection);
}

void TQtWindow::CloseWindow()
{
    // Goes through closeEvent like a click on the close button, so CloseQuery is asked here too
    // and can still refuse.
    close();
}

} // namespace app
