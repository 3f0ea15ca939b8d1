// The folder chooser behind the two image buttons: a modal dialog with a folder list and a
// folder box. The operator picks a folder in the list or types one into the box; the box's
// text is the result.
#pragma once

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

// Options of the chooser, combined with "|".
enum TSelectDirOpt : unsigned {
    sdAllowCreate = 1u << 0,   // a folder that does not exist may be chosen
    sdPerformCreate = 1u << 1, // a chosen folder that does not exist is created, with its parents
    sdPrompt = 1u << 2,        // ask before choosing a folder that does not exist
};
using TSelectDirOpts = unsigned;

inline constexpr const char* SConfirmCreateDir = "The specified directory does not exist. Create it?";
inline constexpr const char* SCannotCreateDir = "Unable to create directory \"%s\". %s";

class TFolderChooser : public QDialog {
    Q_OBJECT

public:
    TFolderChooser(QWidget* parent, const QString& startFolder, TSelectDirOpts options);

    // Shows the chooser modally; true when the operator confirmed a folder. With
    // sdPerformCreate a confirmed folder that does not exist is then created with every
    // missing parent; failing that raises an error.
    bool Execute();

    // The chosen folder: the folder box's text. A folder picked in the list has no
    // trailing separator unless it is the root; a typed one is kept as typed.
    QString Directory() const { return FFolderBox.text(); }

    // OK: refuses an empty box, and for a folder that does not exist asks first (with
    // sdPrompt) or stays open (without sdAllowCreate).
    void accept() override;

private:
    void ShowStartFolder(const QString& startFolder);
    void TakeFolderFromList(const QModelIndex& index);
    bool ConfirmCreate();

    const TSelectDirOpts FOptions;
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
