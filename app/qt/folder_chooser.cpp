/*
 * Runs a modal dialog in which the list writes into the text box, while typing in the box leaves
 * the list alone. OK passes the box's text to the FAcceptFolder callback and closes the dialog
 * only on yes. Both constructors share one setup and differ in where that callback comes from.
 */
#include "app/qt/folder_chooser.h"

#include "app/qt/message_boxes.h"


namespace app {

// The shared constructor gets an empty callback and the body fills it in, because the lambda needs
// this as parent for its question. It has to be set before OK can be pressed: calling an empty
// std::function throws.
TFolderChooser::TFolderChooser(QWidget* parent, const QString& startFolder, TSelectDirOpts options)
    : TFolderChooser(parent, startFolder, TWindowView::TAcceptFolder())
{
    FOptions = options;
    FAcceptFolder = [this, options](const std::string& folder) {
        return FolderChooserAcceptsOk(folder, options, [this](const std::string& question) {
            return AskYesNo(this, QString::fromStdString(question));
        });
    };
}

TFolderChooser::TFolderChooser(QWidget* parent, const QString& startFolder, TWindowView::TAcceptFolder acceptFolder)
    : QDialog(parent), FAcceptFolder(std::move(acceptFolder))
{
    setWindowTitle(tr("Select Directory"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(380, 420);

    FFolderBox.setObjectName(QStringLiteral("FolderBox"));
    FFolderList.setObjectName(QStringLiteral("FolderList"));
    FFolderBoxLabel.setBuddy(&FFolderBox);
    FFolderListLabel.setBuddy(&FFolderList);

    FFolders.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FFolders.setRootPath(QDir::rootPath());
    FFolderList.setModel(&FFolders);
    FFolderList.setHeaderHidden(true);
    // Column 0, the name, stays; size, type and date are hidden.
    for (int column = 1; column < FFolders.columnCount(); ++column)
        FFolderList.hideColumn(column);

    FLayout.addWidget(&FFolderBoxLabel);
    FLayout.addWidget(&FFolderBox);
    FLayout.addWidget(&FFolderListLabel);
    FLayout.addWidget(&FFolderList, 1);
    FLayout.addWidget(&FButtons);

    connect(&FButtons, &QDialogButtonBox::accepted, this, &TFolderChooser::accept);
    connect(&FButtons, &QDialogButtonBox::rejected, this, &TFolderChooser::reject);
    // Connected after setModel, which gives the view a new selection model, and before
    // ShowStartFolder, whose selection is meant to reach the box too.
    connect(FFolderList.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { TakeFolderFromList(current); });

    ShowStartFolder(startFolder);
    FFolderBox.setFocus();
}

void TFolderChooser::ShowStartFolder(const QString& startFolder)
{
    FFolderBox.setText(startFolder);
    // A folder the model cannot find leaves the text as given and nothing selected in the list.
    const QModelIndex start = FFolders.index(startFolder);
    if (!start.isValid())
        return;
    FFolderList.setCurrentIndex(start);
    // The list is filled and sorted in the background, which moves the start folder down;
    // until the operator picks another folder, each change brings it back into view.
    FStartFolder = start;
    // With a zero interval, a burst of model changes ends in one scroll when the event loop runs
    // again.
    FKeepStartInView.setSingleShot(true);
    FKeepStartInView.setInterval(0);
    connect(&FKeepStartInView, &QTimer::timeout, this, [this] {
        if (FStartFolder.isValid() && FFolderList.currentIndex() == FStartFolder)
            FFolderList.scrollTo(FStartFolder, QAbstractItemView::PositionAtCenter);
    });
    const auto keepInView = [this] { FKeepStartInView.start(); };
    connect(&FFolders, &QFileSystemModel::rowsInserted, this, keepInView);
    connect(&FFolders, &QFileSystemModel::layoutChanged, this, keepInView);
}

void TFolderChooser::TakeFolderFromList(const QModelIndex& index)
{
    // An invalid index means no current row; the box then keeps its text.
    if (index.isValid())
        FFolderBox.setText(QDir::toNativeSeparators(FFolders.filePath(index)));
}

void TFolderChooser::accept()
{
    if (FAcceptFolder(Directory().toStdString()))
        QDialog::accept();
}

bool TFolderChooser::Execute()
{
    if (exec() != QDialog::Accepted)
        return false;
    // Runs after the dialog has closed with OK, so Cancel creates nothing.
    CreateChosenFolder(Directory().toStdString(), FOptions);
    return true;
}

} // namespace app
