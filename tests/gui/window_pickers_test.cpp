// The pickers of the real window: "Selecionar Arquivos" appends the chosen files to the
// list, the image beside the list appends a chosen folder's files and folders, the image beside the
// destination puts a chosen folder there; cancelling any of them changes nothing.
#include "window_fixture.h"

#include <QCoreApplication>

namespace gui_testing {
namespace {

namespace fs = std::filesystem;

// Each test queues the step that will answer the dialog, presses the button that opens it, and
// then checks that the dialog came and what the window holds afterwards. The order matters: the
// dialog comes up in answer to the press, so its step must already be waiting. Paths that may be
// spelled in two ways are compared through Canonical.
QString Canonical(const QString& path)
{
    // Resolves symbolic links, which the way to a temporary folder may contain. A path that does
    // not exist gives an empty string, so it is used on existing folders only.
    return QFileInfo(path).canonicalFilePath();
}

using WindowPickersTest = TWindowTest;

TEST_F(WindowPickersTest, SelectingFilesAppendsTheirFullPathsAsNewLinesEveryTime)
{
    const QStringList names = {"c.txt", "a.txt", "b.txt"};
    for (const QString& name : names)
        MakeFile("picked/" + name.toStdString(), "x");
    const std::string folder = Temp / "picked";
    // There is no line break at the end, so the picker has to add one before the first path.
    Memo().setPlainText(QStringLiteral("typed line"));

    QStringList first;
    QStringList second;
    Modals.Then(ChooseFilesAndConfirm(folder, names, first));
    Press("Button1");
    Modals.Then(ChooseFilesAndConfirm(folder, names, second));
    Press("Button1");
    ExpectModalsAsScripted();

    // Works on copies: the names are sorted for comparison, while first and second keep the
    // dialog's order for the check of the list below.
    for (QStringList returned : {first, second}) {
        for (QString& path : returned)
            path = QFileInfo(path).fileName();
        returned.sort();
        EXPECT_EQ(returned, QStringList({"a.txt", "b.txt", "c.txt"}));
    }
    for (const QString& path : first + second)
        EXPECT_EQ(Canonical(QFileInfo(path).absolutePath()), Canonical(QString::fromStdString(folder)));
    // One typed line and twice three paths make seven lines. Repeated paths stay, and the second
    // batch adds no blank line, since the first already ended with a line break.
    EXPECT_EQ(Memo().toPlainText(),
              QStringLiteral("typed line\n") + first.join('\n') + '\n' + second.join('\n') + '\n');
    EXPECT_EQ(Canonical(QDir::currentPath()), Canonical(QString::fromStdString(folder)))
        << "relative list lines are taken from the folder the dialog ended in";
}

TEST_F(WindowPickersTest, CancellingAnyPickerChangesNothing)
{
    for (const char* button : {"Button1", "SpeedButton1", "SpeedButton2"}) {
        SCOPED_TRACE(button);
        const QString list = QStringLiteral("/some/file.txt\n");
        const QString destination = QStringLiteral("/some/archive.zip");
        // Read afresh for each button, as the file dialog may change the process's current folder.
        const QString folder = QDir::currentPath();
        Memo().setPlainText(list);
        Destination().setText(destination);

        Modals.Then(Cancel());
        Press(button);
        ExpectModalsAsScripted();

        EXPECT_EQ(Memo().toPlainText(), list);
        EXPECT_EQ(Destination().text(), destination);
        EXPECT_EQ(QDir::currentPath(), folder);
    }
}

TEST_F(WindowPickersTest, TheDestinationPickerStartsInTheProgramFolderAndTakesTheChosenFolder)
{
    fs::create_directories(Temp / "out/typed");
    const QString typed = QString::fromStdString(Temp / "out/typed/");
    const QString picked = QString::fromStdString(Temp / "out");

    QString shownAtStart;
    Modals.Then(TypeFolderAndConfirm(typed, &shownAtStart));
    Press("SpeedButton2");
    // Kept now, because the second pick overwrites the destination.
    const QString afterTyping = Destination().text();
    Modals.Then(PickFolderAndConfirm(picked));
    Press("SpeedButton2");
    ExpectModalsAsScripted();

    EXPECT_EQ(shownAtStart, QCoreApplication::applicationDirPath());
    EXPECT_EQ(afterTyping, typed) << "a typed folder comes back as typed";
    EXPECT_EQ(Destination().text(), picked) << "a picked folder has no trailing separator";
}

TEST_F(WindowPickersTest, TheListPickerAppendsTheFolderFilesAndFoldersSortedByName)
{
    // MakeFile creates missing parent folders, so the last name also makes the folder "sub".
    for (const char* name : {"b.txt", "a.txt", "Z.txt", ".hidden", "sub/inner.txt"})
        MakeFile(std::string("source/") + name, "x");
    fs::create_directory(Temp / "source/empty folder");
    const std::string folder = Temp / "source";
    Memo().setPlainText(QStringLiteral("first\n"));

    Modals.Then(TypeFolderAndConfirm(QString::fromStdString(folder)));
    Press("SpeedButton1");
    ExpectModalsAsScripted();

    std::string expected = "first\n";
    // The order is by character code: "." before "Z", and "Z" before "a". Folders are sorted in
    // among the files and get no trailing separator, and inner.txt is absent because only the
    // folder's direct entries are listed.
    for (const char* name : {".hidden", "Z.txt", "a.txt", "b.txt", "empty folder", "sub"})
        expected += folder + "/" + name + "\n";
    EXPECT_EQ(Memo().toPlainText().toStdString(), expected);
}

} // namespace
} // namespace gui_testing
