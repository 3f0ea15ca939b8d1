// The keyboard in the real window: Enter presses the focused push button, the focus comes
// back to that button once its work is over, and Escape or a click on "Cancelar" cancels
// running work and gives the focus back where it was.
#include "window_fixture.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

namespace gui_testing {
namespace {

using testing_support::ReadFileBytes;

class WindowKeysTest : public TWindowTest {
protected:
    WindowKeysTest()
    {
        Window.activateWindow();
        if (!QTest::qWaitForWindowActive(&Window))
            throw std::runtime_error("the window never became active");
    }

    QWidget* Focused() { return QApplication::focusWidget(); }
};

struct TEnterCase {
    const char* Button;
    Qt::Key Key;
    const char* Outcome; // what comes up: "success", "error" or "file dialog"
};

void PrintTo(const TEnterCase& enter, std::ostream* out)
{
    *out << enter.Button << (enter.Key == Qt::Key_Enter ? " Enter" : " Return");
}

class WindowEnterTest : public WindowKeysTest, public ::testing::WithParamInterface<TEnterCase> {};

TEST_P(WindowEnterTest, EnterPressesTheFocusedButtonAndTheFocusComesBackToItAfterwards)
{
    const TEnterCase& enter = GetParam();
    const std::string file = MakeFile("a.txt", "a");
    Memo().setPlainText(QString::fromStdString(file + "\n"));
    Destination().setText(QString::fromStdString(Temp / "out.zip"));
    Window.SetUpdatePaths(Temp / "missing/Balomix.zip", Temp / "install/");
    auto& button = Control<QWidget>(enter.Button);
    button.setFocus(Qt::TabFocusReason);
    ASSERT_EQ(Focused(), &button);

    TShownBox box;
    if (std::string(enter.Outcome) == "file dialog")
        Modals.Then(Cancel());
    else
        Modals.Then(PressInBox(box));
    QTest::keyClick(&button, enter.Key);
    WaitUntilIdle();
    ExpectModalsAsScripted();

    if (std::string(enter.Outcome) == "success") {
        EXPECT_EQ(box.Text, QStringLiteral("Arquivos compactados com sucessooooo!!!"));
    } else if (std::string(enter.Outcome) == "error") {
        EXPECT_EQ(box.Icon, QMessageBox::Critical);
    }
    // The window's own focus, which the keyboard reaches whenever the window is active
    // (the test platform may leave it inactive after a box).
    QWidget* const focus = Window.focusWidget();
    EXPECT_EQ(focus, &button) << "the focus went to " << (focus != nullptr ? focus->objectName().toStdString() : "nothing");
}

const TEnterCase ENTER_CASES[] = {
    {"btnCompacta", Qt::Key_Return, "success"},
    {"btnDescompacta", Qt::Key_Enter, "error"},
    {"Button1", Qt::Key_Return, "file dialog"},
};

INSTANTIATE_TEST_SUITE_P(Cases, WindowEnterTest, ::testing::ValuesIn(ENTER_CASES),
                         [](const auto& info) { return std::string(info.param.Button); });

TEST_F(WindowKeysTest, EscapeCancelsRunningWorkAndLeavesTheOldArchive)
{
    const std::string large = Temp / "large.bin";
    testing_support::WriteFileBytes(large, testing_support::RandomBytes(16 << 20, 5));
    const std::string archive = MakeFile("out.zip", "the archive of an earlier pack");
    Memo().setPlainText(QString::fromStdString(large + "\n"));
    Destination().setText(QString::fromStdString(archive));
    Memo().setFocus(Qt::TabFocusReason);

    // Cancelled at once: however fast the pack, it stops at its first block.
    Click("btnCompacta");
    QTest::keyClick(Focused(), Qt::Key_Escape);
    WaitUntilIdle();
    ExpectModalsAsScripted();

    EXPECT_EQ(testing_support::ReadFileText(archive), "the archive of an earlier pack");
    EXPECT_FALSE(Control<QWidget>("pnlProgresso").isVisible());
    EXPECT_EQ(Focused(), &Memo());
}

// How a pack is started before "Cancelar" is clicked, and where the focus was then.
struct TCancelClickCase {
    const char* Name;
    const char* FocusedBefore;
    void (*Start)(QWidget& compactar);
};

void PrintTo(const TCancelClickCase& cancel, std::ostream* out)
{
    *out << cancel.Name;
}

class WindowCancelClickTest : public WindowKeysTest, public ::testing::WithParamInterface<TCancelClickCase> {};

TEST_P(WindowCancelClickTest, AClickOnCancelarGivesTheFocusBackWhereItWas)
{
    const TCancelClickCase& cancel = GetParam();
    const std::string large = Temp / "large.bin";
    testing_support::WriteFileBytes(large, testing_support::RandomBytes(16 << 20, 7));
    const QString destination = QString::fromStdString(Temp / "out.zip");
    Memo().setPlainText(QString::fromStdString(large + "\n"));
    Destination().setText(destination);
    Control<QWidget>(cancel.FocusedBefore).setFocus(Qt::TabFocusReason);

    // Clicked at once: however fast the pack, it stops at its first block.
    cancel.Start(Control<QWidget>("btnCompacta"));
    auto& cancelar = Control<QPushButton>("btnCancelar");
    ASSERT_TRUE(cancelar.isVisible() && cancelar.isEnabled()) << "the strip is not up";
    QTest::mouseClick(&cancelar, Qt::LeftButton);
    WaitUntilIdle();
    ExpectModalsAsScripted();

    EXPECT_FALSE(Control<QWidget>("pnlProgresso").isVisible());
    QWidget* const focus = Window.focusWidget();
    EXPECT_EQ(focus, &Control<QWidget>("btnCompacta"))
        << "the focus went to " << (focus != nullptr ? focus->objectName().toStdString() : "nothing");
    EXPECT_FALSE(Destination().hasSelectedText());
    EXPECT_EQ(Destination().text(), destination);
}

const TCancelClickCase CANCEL_CLICK_CASES[] = {
    {"ClickOnCompactar", "Memo1", [](QWidget& compactar) { QTest::mouseClick(&compactar, Qt::LeftButton); }},
    {"EnterOnCompactar", "btnCompacta", [](QWidget& compactar) { QTest::keyClick(&compactar, Qt::Key_Return); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, WindowCancelClickTest, ::testing::ValuesIn(CANCEL_CLICK_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace gui_testing
