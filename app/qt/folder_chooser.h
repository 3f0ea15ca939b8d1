// The folder chooser behind the two image buttons: a modal dialog with a folder list and a
// folder box. The operator picks a folder in the list or types one into the box; the box's
// text is the result. When OK may close it is decided by the window's folder chooser rules.
#pragma once

#include "app/folder_chooser_rules.h"
#include "app/window_view.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace app {

class TFolderChooser : public QDialog {
    Q_OBJECT

public:
    // OK closes the chooser only when acceptFolder says yes for the folder box's text.
    TFolderChooser(QWidget* parent, const QString& startFolder, TWindowView::TAcceptFolder acceptFolder);
    // The chooser on its own, with the rules of options (asking its question in a box of
    // its own); Execute then creates the confirmed folder as options say.
    TFolderChooser(QWidget* parent, const QString& startFolder, TSelectDirOpts options);

    // Shows the chooser modally; true when the operator confirmed a folder. With
    // sdPerformCreate a confirmed folder that does not exist is then created with every
    // missing parent; failing that raises an error.
    bool Execute();

    // The chosen folder: the folder box's text. A folder picked in the list has no
    // trailing separator unless it is the root; a typed one is kept as typed.
    QString Directory() const { return FFolderBox.text(); }

    // OK: closes the chooser when its rules accept the folder box's text.
    void accept() override;

private:
    void ShowStartFolder(const QString& startFolder);
    void TakeFolderFromList(const QModelIndex& index);

    TWindowView::TAcceptFolder FAcceptFolder;
    TSelectDirOpts FOptions = 0;
    QFileSystemModel FFolders;
    QLabel FFolderBoxLabel{tr("Directory Name:"), this};
    QLineEdit FFolderBox{this};
    QLabel FFolderListLabel{tr("Directories:"), this};
    QTreeView FFolderList{this};
    QDialogButtonBox FButtons{QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this};
    QVBoxLayout FLayout{this};
    QPersistentModelIndex FStartFolder;
    QTimer FKeepStartInView;
};

} // namespace app
