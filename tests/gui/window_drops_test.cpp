// Files dropped on the real window from a file manager: on the list they become new lines
// (a folder its own line, which packs its tree), on the destination box its text. The drops are
// synthetic drag events carrying file URLs, as a file manager sends them.
#include "window_fixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace gui_testing {
namespace {

class WindowDropsTest : public TWindowTest {
protected:
    // Drags the files over target and drops them there; returns whether the target
    // accepted the drag.
    static bool DropFiles(QWidget& target, const std::vector<std::string>& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        data.setUrls(urls);
        const QPoint middle = target.rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(middle), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(&target, &drop);
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }

    QWidget& ListDropTarget() { return *Memo().viewport(); }
};

TEST_F(WindowDropsTest, FilesAndFoldersDroppedOnTheListAreAppendedAsGivenInTheOrderGiven)
{
    const std::string second = MakeFile("b/second.txt", "2");
    const std::string first = MakeFile("a/first.txt", "1");
    for (const char* name : {"z.txt", "m.txt", ".hidden", "inner/deep.txt"})
        MakeFile(std::string("folder/") + name, "x");
    const std::string folder = Temp / "folder";
    Memo().setPlainText(QStringLiteral("typed line"));

    ASSERT_TRUE(DropFiles(ListDropTarget(), {second, first}));
    ASSERT_TRUE(DropFiles(ListDropTarget(), {folder, first}));
    ExpectModalsAsScripted();

    EXPECT_EQ(Memo().toPlainText().toStdString(),
              "typed line\n" + second + "\n" + first + "\n" + folder + "\n" + first + "\n");
    EXPECT_EQ(Destination().text(), QString());
}

TEST_F(WindowDropsTest, AFileDroppedOnTheDestinationBoxBecomesItsText)
{
    const std::string archive = MakeFile("out dir/old.zip", "old");
    Destination().setText(QStringLiteral("typed"));
    Memo().setPlainText(QStringLiteral("list\n"));

    ASSERT_TRUE(DropFiles(Destination(), {archive}));

    EXPECT_EQ(Destination().text().toStdString(), archive);
    EXPECT_EQ(Memo().toPlainText(), QStringLiteral("list\n"));
}

TEST_F(WindowDropsTest, DroppedTextThatNamesNoFileIsLeftToTheControl)
{
    QMimeData data;
    data.setText(QStringLiteral("plain words"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Destination(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Destination(), &drop);

    EXPECT_EQ(Destination().text(), QStringLiteral("plain words"));
}

} // namespace
} // namespace gui_testing
