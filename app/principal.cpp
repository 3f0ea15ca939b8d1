#include "app/principal.h"

#include "commands/archive_commands.h"
#include "app/folder_chooser.h"
#include "app/folder_files.h"
#include "app/memo_lines.h"
#include "app/message_boxes.h"
#include "app/window_images.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QTextCursor>

#include <exception>

namespace app {

namespace {

inline constexpr const char* SPackFinished = "Arquivos compactados com sucessooooo!!!";

// The widest caption and the room designed for it.
constexpr QRect LABEL2_GEOMETRY(16, 317, 386, 13);
QString Label2Caption()
{
    return QStringLiteral("Destino(Informe o caminho e o nome do arquivo com a extensão Ex.:Balomix.zip)");
}

// Tahoma 8 pt. The layout was designed for Tahoma's widths; where a wider font stands in
// for it, the font is condensed until the widest caption takes the room designed for it.
QFont WindowFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    const int needed = QFontMetrics(font).horizontalAdvance(Label2Caption());
    if (needed > LABEL2_GEOMETRY.width())
        font.setStretch(LABEL2_GEOMETRY.width() * 100 / needed);
    return font;
}

// How long the full bar of a silent success stays in view.
constexpr int FINISHED_STRIP_MS = 600;

// The list's relative lines anchored to the current folder now, since a file dialog may
// change that folder while the work runs.
std::vector<std::string> AnchoredToCurrentFolder(std::vector<std::string> lines)
{
    const QDir current = QDir::current();
    for (std::string& line : lines) {
        const QString path = QString::fromStdString(line);
        if (!line.empty() && QDir::isRelativePath(path))
            line = current.filePath(path).toStdString();
    }
    return lines;
}

// Both folder pickers let the operator name a new folder and create it.
constexpr TSelectDirOpts PICKER_OPTIONS = sdAllowCreate | sdPerformCreate | sdPrompt;

} // namespace

TfrmCompactador::TfrmCompactador(QWidget* parent)
    : QWidget(parent),
      FUpdateArchive(commands::UPDATE_ARCHIVE_PATH),
      FUpdateFolder(commands::UPDATE_EXTRACTION_FOLDER),
      ImageList1(FolderImage()),
      FJob([this](std::int64_t done, std::int64_t total, const QString& fileName) { WorkProgressed(done, total, fileName); },
           [this](std::exception_ptr failure) { WorkFinished(failure); })
{
    setObjectName(QStringLiteral("frmCompactador"));
    setWindowTitle(QStringLiteral("Compactados e  Descompactador"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    setBackgroundRole(QPalette::Button);
    resize(655, 398);

    PlaceControls();
    SetCaptions();
    FitLabelsToText();
    SetTabOrder();
    ConnectHandlers();
    edtDestino.setFocus();

    FStripHideTimer.setSingleShot(true);
    FStripHideTimer.setInterval(FINISHED_STRIP_MS);
    connect(&FStripHideTimer, &QTimer::timeout, &pnlProgresso, &QWidget::hide);
    connect(&pnlProgresso.CancelButton(), &QPushButton::clicked, this, [this] { FJob.Cancel(); });
}

TfrmCompactador::~TfrmCompactador()
{
    if (FBusyCursor)
        QApplication::restoreOverrideCursor();
}

void TfrmCompactador::SetUpdatePaths(std::string archive, std::string folder)
{
    FUpdateArchive = std::move(archive);
    FUpdateFolder = std::move(folder);
}

void TfrmCompactador::PlaceControls()
{
    struct TPlacement {
        QWidget* Control;
        const char* Name;
        QRect Geometry; // left, top, width, height as designed
    };
    const TPlacement placements[] = {
        {&Label1, "Label1", QRect(16, 24, 34, 13)},
        {&Memo1, "Memo1", QRect(16, 48, 601, 210)},
        {&SpeedButton1, "SpeedButton1", QRect(623, 48, 23, 22)},
        {&Button1, "Button1", QRect(464, 264, 153, 25)},
        {&btnDescompacta, "btnDescompacta", QRect(464, 307, 153, 25)},
        {&Label2, "Label2", LABEL2_GEOMETRY},
        {&edtDestino, "edtDestino", QRect(16, 333, 337, 21)},
        {&SpeedButton2, "SpeedButton2", QRect(359, 333, 23, 22)},
        {&btnUpload, "btnUpload", QRect(16, 367, 321, 25)},
        {&btnCompacta, "btnCompacta", QRect(464, 367, 153, 25)},
    };
    for (const TPlacement& placement : placements) {
        placement.Control->setObjectName(QString::fromLatin1(placement.Name));
        placement.Control->setGeometry(placement.Geometry);
    }

    Panel1.setObjectName(QStringLiteral("Panel1"));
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
        imageButton->setIconSize(QSize(16, 16));
        imageButton->setAutoRaise(false);
        imageButton->setFocusPolicy(Qt::NoFocus);
    }
}

void TfrmCompactador::SetCaptions()
{
    Panel1.setText(QStringLiteral("Panel1"));
    Panel1.setAlignment(Qt::AlignCenter);
    Label1.setText(QStringLiteral("Origem"));
    Button1.setText(QStringLiteral("Selecionar Arquivos"));
    btnDescompacta.setText(QStringLiteral("Descompactar"));
    Label2.setText(Label2Caption());
    btnUpload.setText(QStringLiteral("Upload"));
    btnCompacta.setText(QStringLiteral("Compactar"));
}

void TfrmCompactador::FitLabelsToText()
{
    // The labels were sized for their text in Tahoma; should the font in use still need
    // more room, a label grows from its designed place so that its whole text shows.
    for (QLabel* label : {&Label1, &Label2})
        label->resize(label->size().expandedTo(label->sizeHint()));
}

void TfrmCompactador::SetTabOrder()
{
    QWidget* const order[] = {&edtDestino, &btnCompacta, &btnDescompacta, &Memo1, &Button1, &btnUpload};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void TfrmCompactador::ConnectHandlers()
{
    const auto handle = [this](void (TfrmCompactador::*handler)()) {
        return [this, handler] { RunHandler(handler); };
    };
    connect(&Button1, &QPushButton::clicked, this, handle(&TfrmCompactador::Button1Click));
    connect(&SpeedButton1, &QToolButton::clicked, this, handle(&TfrmCompactador::SpeedButton1Click));
    connect(&SpeedButton2, &QToolButton::clicked, this, handle(&TfrmCompactador::SpeedButton2Click));
    connect(&btnCompacta, &QPushButton::clicked, this, handle(&TfrmCompactador::btnCompactaClick));
    connect(&btnDescompacta, &QPushButton::clicked, this, handle(&TfrmCompactador::btnDescompactaClick));
}

void TfrmCompactador::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Panel1.setGeometry(rect());
}

void TfrmCompactador::RunHandler(void (TfrmCompactador::*handler)())
{
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        ShowException(this, error);
    }
}

void TfrmCompactador::Button1Click()
{
    QFileDialog OpenDialog1(this);
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setFileMode(QFileDialog::ExistingFiles);
    // The files as the dialog confirmed them; its selection may still change while it closes.
    QStringList confirmed;
    connect(&OpenDialog1, &QFileDialog::filesSelected, this,
            [&confirmed](const QStringList& files) { confirmed = files; });
    if (OpenDialog1.exec() != QDialog::Accepted)
        return;
    // Like the system's file dialog, the dialog leaves the process in the folder it ended
    // in; relative paths in the list are then taken from there.
    QDir::setCurrent(OpenDialog1.directory().absolutePath());
    std::vector<std::string> paths;
    for (const QString& path : confirmed)
        paths.push_back(QDir::toNativeSeparators(path).toStdString());
    AppendToMemo(paths);
}

void TfrmCompactador::SpeedButton1Click()
{
    TFolderChooser SelectDirectory1(this, PickerStartFolder(), PICKER_OPTIONS);
    if (!SelectDirectory1.Execute())
        return;
    AppendToMemo(RegularFilesIn(platform::ExpandFileName(SelectDirectory1.Directory().toStdString())));
}

void TfrmCompactador::SpeedButton2Click()
{
    TFolderChooser SelectDirectory1(this, PickerStartFolder(), PICKER_OPTIONS);
    if (SelectDirectory1.Execute())
        edtDestino.setText(SelectDirectory1.Directory());
}

void TfrmCompactador::btnCompactaClick()
{
    const std::string destination = edtDestino.text().toStdString();
    const std::vector<std::string> sources = AnchoredToCurrentFolder(MemoLines(*Memo1.document()));
    StartWork(
        [destination, sources](TArchiveJob::TReporter& reporter) {
            reporter.SetTotal(commands::BytesToPack(sources));
            commands::PackFiles(destination, sources, zip::zcDeflate, reporter.Event());
        },
        // The command finishes the archive before it returns, so the message only ever
        // follows a complete archive.
        [this] {
            pnlProgresso.hide();
            ShowMessage(this, QString::fromUtf8(SPackFinished));
        });
}

void TfrmCompactador::btnDescompactaClick()
{
    StartWork(
        [archive = FUpdateArchive, folder = FUpdateFolder](TArchiveJob::TReporter& reporter) {
            reporter.SetTotal(commands::BytesToUnpack(archive));
            commands::UnpackArchive(archive, folder, reporter.Event());
        },
        // No message: the full bar shows it finished, then the strip goes.
        [this] {
            pnlProgresso.ShowFinished();
            FStripHideTimer.start();
        });
}

void TfrmCompactador::StartWork(TArchiveJob::TWork work, std::function<void()> onSuccess)
{
    FStripHideTimer.stop();
    FClosing = false;
    FOnSuccess = std::move(onSuccess);
    FBusy = true;
    SetWorkingLook(true);
    pnlProgresso.Begin();
    FJob.Start(std::move(work));
}

void TfrmCompactador::WorkProgressed(std::int64_t done, std::int64_t total, const QString& fileName)
{
    if (FBusy)
        pnlProgresso.ShowProgress(done, total, fileName);
}

void TfrmCompactador::WorkFinished(std::exception_ptr failure)
{
    SetWorkingLook(false);
    const std::function<void()> onSuccess = std::move(FOnSuccess);
    if (FClosing) {
        pnlProgresso.hide();
        FBusy = false;
        return;
    }
    if (failure == nullptr) {
        onSuccess();
    } else {
        pnlProgresso.hide();
        try {
            std::rethrow_exception(failure);
        } catch (const platform::EAbort&) {
            // The operator cancelled: nothing to report.
        } catch (const std::exception& error) {
            ShowException(this, error);
        }
    }
    FBusy = false;
}

void TfrmCompactador::SetWorkingLook(bool working)
{
    btnCompacta.setEnabled(!working);
    btnDescompacta.setEnabled(!working);
    if (working && !FBusyCursor)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else if (!working && FBusyCursor)
        QApplication::restoreOverrideCursor();
    FBusyCursor = working;
}

void TfrmCompactador::closeEvent(QCloseEvent* event)
{
    if (FJob.Running()) {
        FClosing = true;
        FJob.Cancel();
    }
    QWidget::closeEvent(event);
}

void TfrmCompactador::DropOnList(const QStringList& paths)
{
    std::vector<std::string> lines;
    try {
        for (const QString& path : paths) {
            const std::string dropped = path.toStdString();
            if (!platform::DirectoryExists(dropped)) {
                lines.push_back(dropped);
                continue;
            }
            // A folder counts as the folder button takes one: its regular files, sorted.
            const std::vector<std::string> files = RegularFilesIn(dropped);
            lines.insert(lines.end(), files.begin(), files.end());
        }
    } catch (const std::exception& error) {
        // Shown once the drop is over, so that no box comes up in the middle of it.
        QMetaObject::invokeMethod(
            this, [this, message = std::string(error.what())] { ShowException(this, std::runtime_error(message)); },
            Qt::QueuedConnection);
        return;
    }
    AppendToMemo(lines);
}

void TfrmCompactador::DropOnDestination(const QStringList& paths)
{
    edtDestino.setText(paths.first());
}

void TfrmCompactador::AppendToMemo(const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    QString addition;
    if (!EndsWithLineBreak(*Memo1.document()))
        addition += QLatin1Char('\n');
    for (const std::string& line : lines)
        addition += QString::fromStdString(line) + QLatin1Char('\n');
    QTextCursor end(Memo1.document());
    end.movePosition(QTextCursor::End);
    end.insertText(addition);
}

QString TfrmCompactador::PickerStartFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

} // namespace app
