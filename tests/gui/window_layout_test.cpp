// The window as the operator sees it: caption, size, every control in its place with its
// caption, the tab order, the starting focus, and the places kept when the window grows.
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace gui_testing {
namespace {

// Holds the shown window against one table, CONTROLS, whose rows give each control's object name,
// exact class, rectangle inside the panel and caption. ExpectEveryControlInPlace looks up each
// row's control by name and compares it, and the resize test repeats that check after each new
// size. The overlap and strip tests take only the names from the table and read the live geometry,
// so a label that has widened counts at its real width. The fixture builds a new window for each
// test, so a resize or a focus change in one does not reach the next.
struct TControlCase {
    const char* Name;
    const char* Kind;
    QRect Geometry;
    const char* Caption;
};

// Rectangles are in the panel's coordinates. QRect(464, 264, 153, 25) covers x 464 to 616, which
// ends flush with Memo1 (16 + 601 - 1 = 616).
const TControlCase CONTROLS[] = {
    {"Label1", "QLabel", QRect(16, 24, 34, 13), "Origem"},
    {"Memo1", "QPlainTextEdit", QRect(16, 48, 601, 210), ""},
    {"SpeedButton1", "QToolButton", QRect(623, 48, 23, 22), ""},
    {"Button1", "QPushButton", QRect(464, 264, 153, 25), "Selecionar Arquivos"},
    {"btnDescompacta", "QPushButton", QRect(464, 307, 153, 25), "Descompactar"},
    {"Label2", "QLabel", QRect(16, 317, 386, 13),
     "Destino(Informe o caminho e o nome do arquivo com a extensão Ex.:Balomix.zip)"},
    {"edtDestino", "QLineEdit", QRect(16, 333, 337, 21), ""},
    {"SpeedButton2", "QToolButton", QRect(359, 333, 23, 22), ""},
    {"btnUpload", "QPushButton", QRect(16, 367, 321, 25), "Upload"},
    {"btnCompacta", "QPushButton", QRect(464, 367, 153, 25), "Compactar"},
};

// Tries one kind after another; QAbstractButton covers push buttons and tool buttons alike. For
// the list and the edit the "caption" is their contents, so an empty string in the table means
// that they start empty. The text for an unknown kind matches no row, so such a control fails the
// comparison.
QString CaptionOf(const QWidget& control)
{
    if (auto* label = qobject_cast<const QLabel*>(&control))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(&control))
        return button->text();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(&control))
        return memo->toPlainText();
    if (auto* edit = qobject_cast<const QLineEdit*>(&control))
        return edit->text();
    return QStringLiteral("<unknown kind>");
}

class WindowLayoutTest : public TWindowTest {
protected:
    // The panel is itself a QLabel, so a panel of another class makes the lookup throw.
    QWidget& Panel() { return Control<QLabel>("Panel1"); }

    void ExpectEveryControlInPlace()
    {
        for (const TControlCase& expected : CONTROLS) {
            SCOPED_TRACE(expected.Name);
            QWidget& control = Control<QWidget>(expected.Name);
            // The class name must match exactly: a subclass with its own meta-object fails here,
            // though a cast would accept it.
            EXPECT_STREQ(control.metaObject()->className(), expected.Kind);
            EXPECT_EQ(control.parentWidget(), &Panel());
            if (auto* label = qobject_cast<QLabel*>(&control)) {
                // A label keeps its place and widens where the font in use needs more room,
                // as far as its caption measures (to the next whole pixel) and no further.
                EXPECT_EQ(label->pos(), expected.Geometry.topLeft());
                // Label2 is designed 386 wide: a caption measuring 400 allows 400 or 401, one
                // measuring 350 allows only 386.
                const int caption = label->fontMetrics().horizontalAdvance(label->text());
                EXPECT_GE(label->width(), std::max(expected.Geometry.width(), caption));
                EXPECT_LE(label->width(), std::max(expected.Geometry.width(), caption + 1));
                EXPECT_GE(label->height(), std::max(expected.Geometry.height(), label->fontMetrics().height()));
            } else {
                EXPECT_EQ(control.geometry(), expected.Geometry);
            }
            EXPECT_EQ(CaptionOf(control), QString::fromUtf8(expected.Caption));
            // Visible here means not hidden. In a window 400 wide, Button1 at x 464 lies outside
            // the frame and still passes.
            EXPECT_TRUE(control.isVisible());
        }
    }

    // Which control, if any, covers the middle of the panel, where its caption is drawn.
    QWidget* ControlOverPanelCaption() { return Panel().childAt(Panel().rect().center()); }
};

TEST_F(WindowLayoutTest, ShowsItsCaptionAtTheDesignedSizeInASizableFrame)
{
    EXPECT_EQ(Window.objectName(), QStringLiteral("frmCompactador"));
    EXPECT_EQ(Window.windowTitle(), QStringLiteral("Compactados e  Descompactador"));
    EXPECT_EQ(Window.size(), QSize(655, 398));
    EXPECT_EQ(Window.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(Window.font().pointSize(), 8);
    const Qt::WindowFlags flags = Window.windowFlags();
    for (const Qt::WindowType hint : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                      Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(flags.testFlag(hint)) << hint;
    // The designed width must lie strictly between the limits, or the frame could not be both
    // narrowed and widened.
    EXPECT_LT(Window.minimumSize().width(), 655);
    EXPECT_GT(Window.maximumSize().width(), 655);
}

TEST_F(WindowLayoutTest, EveryControlHasItsKindPlaceAndCaption)
{
    ExpectEveryControlInPlace();
}

TEST_F(WindowLayoutTest, NoControlCoversAnother)
{
    // Comparing addresses within the one array takes each pair once and no control with itself:
    // ten rows give 45 pairs.
    for (const TControlCase& first : CONTROLS)
        for (const TControlCase& second : CONTROLS)
            if (&first < &second) {
                // The tightest case for a widened label is Label2, which shares rows with
                // btnDescompacta: starting at x 16, it may grow to 448 wide before it reaches x
                // 464.
                const QRect firstPlace = Control<QWidget>(first.Name).geometry();
                EXPECT_FALSE(firstPlace.intersects(Control<QWidget>(second.Name).geometry()))
                    << first.Name << " and " << second.Name;
            }
}

TEST_F(WindowLayoutTest, TheProgressStripIsHiddenWhileIdleAndLiesInTheFreeBandUnderTheList)
{
    QWidget& strip = Control<QWidget>("pnlProgresso");
    EXPECT_EQ(strip.parentWidget(), &Panel());
    EXPECT_FALSE(strip.isVisible());
    // A hidden widget keeps its geometry, so the strip can be measured without starting any work.
    const QRect place = strip.geometry();
    for (const TControlCase& control : CONTROLS)
        EXPECT_FALSE(place.intersects(Control<QWidget>(control.Name).geometry())) << control.Name;
    // With the list ending at y 257 and Label2 starting at y 317, the strip has y 258 to 316 to
    // lie in.
    EXPECT_GT(place.top(), Memo().geometry().bottom());
    EXPECT_LT(place.bottom(), Control<QWidget>("Label2").geometry().top());
    // A direct child's geometry is relative to the strip, so it is held against rect(), which
    // starts at (0, 0), and not against the strip's own place in the panel.
    for (QWidget* part : strip.findChildren<QWidget*>())
        EXPECT_TRUE(strip.rect().contains(part->geometry())) << part->objectName().toStdString();
}

TEST_F(WindowLayoutTest, ControlsKeepTheirPlacesAndThePanelFillsTheWindowWhenResized)
{
    // Larger than designed, then smaller, then back to the designed size, all in the same window,
    // so a shift left by one step shows in the next.
    for (const QSize size : {QSize(1000, 700), QSize(400, 300), QSize(655, 398)}) {
        SCOPED_TRACE(size.width());
        Window.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(Panel().geometry(), QRect(QPoint(0, 0), size));
        ExpectEveryControlInPlace();
    }
}

TEST_F(WindowLayoutTest, PanelCaptionIsHiddenByTheListUntilTheWindowIsEnlarged)
{
    auto& panel = Control<QLabel>("Panel1");
    EXPECT_EQ(panel.text(), QStringLiteral("Panel1"));
    EXPECT_EQ(panel.alignment(), Qt::AlignCenter);

    // At 655 by 398 the panel's middle is (327, 198), inside the list. childAt returns the
    // innermost widget there, which may be a part of the list, hence the ancestor test.
    QWidget* cover = ControlOverPanelCaption();
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover == &Memo() || Memo().isAncestorOf(cover));

    // The middle moves to (699, 499), beyond the rightmost control (x 645) and the lowest (y 391).
    Window.resize(1400, 1000);
    QApplication::processEvents();
    EXPECT_EQ(ControlOverPanelCaption(), nullptr);
}

TEST_F(WindowLayoutTest, TheListKeepsLongPathsOnOneLineAndScrollsVertically)
{
    EXPECT_EQ(Memo().lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(Memo().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(Memo().isReadOnly());
    // Without this, Tab would type a tab into the list and the round through the controls would
    // stop there.
    EXPECT_TRUE(Memo().tabChangesFocus());
}

TEST_F(WindowLayoutTest, ImageButtonsShowTheFolderImageWithANormalFaceAndTakeNoFocus)
{
    for (const char* name : {"SpeedButton1", "SpeedButton2"}) {
        SCOPED_TRACE(name);
        auto& button = Control<QToolButton>(name);
        EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(button.autoRaise());
        EXPECT_EQ(button.iconSize(), QSize(16, 16));
        EXPECT_FALSE(button.icon().pixmap(16, 16).isNull());
    }
}

TEST_F(WindowLayoutTest, StartsInTheDestinationAndTabsInTheDesignedOrder)
{
    // Qt reports no application focus widget while the window is inactive, so activation must come
    // before any look at the focus.
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("edtDestino"));

    QStringList visited;
    // Six presses make one full round, ending where it began. The image buttons are not among the
    // stops, since they take no focus.
    for (int press = 0; press < 6; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, QStringList({"btnCompacta", "btnDescompacta", "Memo1", "Button1", "btnUpload", "edtDestino"}));
}

} // namespace
} // namespace gui_testing
