// The folder chooser on its own: what it returns for picked and typed folders, and its
// question before a folder that does not exist is created.
#include "app/qt/folder_chooser.h"

#include "modal_driver.h"
#include "qt_printers.h"
#include "support/test_support.h"

#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>

namespace gui_testing {
namespace {

namespace fs = std::filesystem;

// Used wherever a test does not vary the options. The missing-folder case passes sdPrompt alone
// instead, to show what OK does when creating is not allowed.
constexpr app::TSelectDirOpts ALL_OPTIONS = app::sdAllowCreate | app::sdPerformCreate | app::sdPrompt;

// Each test queues its steps on Modals before it calls Run, because the driver closes a modal
// window that finds no step waiting and records it as unexpected.
class FolderChooserTest : public ::testing::Test {
protected:
    // Runs the chooser to its end; returns whether a folder was confirmed.
    bool Run(app::TSelectDirOpts options = ALL_OPTIONS)
    {
        app::TFolderChooser chooser(nullptr, QString::fromStdString(Temp / ""), options);
        const bool confirmed = chooser.Execute();
        // Kept whether or not the chooser was confirmed, so a test must look at the result of Run
        // before it gives Chosen a meaning.
        Chosen = chooser.Directory();
        // Both checks are EXPECT rather than ASSERT, so a step left over and an unscripted window
        // are reported together and the result is still returned.
        EXPECT_TRUE(Modals.AllStepsDone()) << "a modal window the test waited for never came";
        EXPECT_TRUE(Modals.Unexpected().isEmpty()) << Modals.Unexpected().join(", ").toStdString();
        return confirmed;
    }

    // Records that the chooser is up again, then cancels it.
    TModalDriver::TStep ExpectChooserThenCancel(bool& seen)
    {
        // Holds seen by reference: the caller's flag has to outlive the run of the chooser.
        return [&seen](QWidget& modal) {
            seen = qobject_cast<app::TFolderChooser*>(&modal) != nullptr && modal.isVisible();
            Cancel()(modal);
        };
    }

    testing_support::TTempDir Temp;
    TModalDriver Modals;
    QString Chosen;
};

TEST_F(FolderChooserTest, HasNoHelpButton)
{
    const app::TFolderChooser chooser(nullptr, QString::fromStdString(Temp / ""), ALL_OPTIONS);
    EXPECT_FALSE(chooser.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

TEST_F(FolderChooserTest, APickedFolderHasNoTrailingSeparatorExceptTheRoot)
{
    fs::create_directory(Temp / "picked");
    // The root is the one path whose separator is the whole name, so stripping it would leave
    // nothing.
    for (const QString& folder : {QString::fromStdString(Temp / "picked"), QStringLiteral("/")}) {
        SCOPED_TRACE(folder.toStdString());
        Modals.Then(PickFolderAndConfirm(folder));
        EXPECT_TRUE(Run());
        EXPECT_EQ(Chosen, folder);
    }
}

TEST_F(FolderChooserTest, AnExistingTypedFolderComesBackAsTypedWithoutAQuestion)
{
    fs::create_directory(Temp / "there");
    // The path goes through ".." and ends in a separator, so any tidying of it would show in the
    // comparison. No step is queued for a question, which makes one fail the test in Run.
    const QString typed = QString::fromStdString(Temp / "there/../there/");
    Modals.Then(TypeFolderAndConfirm(typed));
    EXPECT_TRUE(Run());
    EXPECT_EQ(Chosen, typed);
}

TEST_F(FolderChooserTest, AnsweringYesClosesTheChooserAndCreatesTheFolderWithItsParents)
{
    const std::string folder = Temp / "new/deeper/leaf";
    TShownBox question;
    // Two steps only: if the chooser came back after Yes, it would find no step and count as
    // unexpected.
    Modals.Then(TypeFolderAndConfirm(QString::fromStdString(folder))).Then(PressInBox(question, QMessageBox::Yes));

    EXPECT_TRUE(Run());
    EXPECT_EQ(Chosen.toStdString(), folder);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(question.Text, QStringLiteral("The specified directory does not exist. Create it?"));
    EXPECT_EQ(question.Buttons, QMessageBox::Yes | QMessageBox::No);
}

TEST_F(FolderChooserTest, AnsweringNoReturnsToTheChooserAndCreatesNothing)
{
    const std::string folder = Temp / "new/leaf";
    TShownBox question;
    bool chooserBack = false;
    // The third step can run on the same chooser because the question box was handled in between,
    // so the driver takes the chooser for a new arrival.
    Modals.Then(TypeFolderAndConfirm(QString::fromStdString(folder)))
        .Then(PressInBox(question, QMessageBox::No))
        .Then(ExpectChooserThenCancel(chooserBack));

    EXPECT_FALSE(Run());
    EXPECT_TRUE(question.Shown);
    EXPECT_TRUE(chooserBack);
    // Looks at the topmost missing folder, so a parent created without its leaf is caught as well.
    EXPECT_FALSE(fs::exists(Temp / "new"));
}

TEST_F(FolderChooserTest, OkStaysInTheChooserForAnEmptyBoxOrAMissingFolderThatMayNotBeCreated)
{
    const struct {
        const char* Name;
        QString Typed;
        app::TSelectDirOpts Options;
    } cases[] = {
        {"empty box", QString(), ALL_OPTIONS},
        {"missing folder without allow-create", QString::fromStdString(Temp / "missing"), app::sdPrompt},
    };
    for (const auto& stay : cases) {
        SCOPED_TRACE(stay.Name);
        bool stayedOpen = false;
        // The chooser does not come up anew, so one step presses OK and then cancels.
        Modals.Then([&](QWidget& modal) {
            auto& chooser = dynamic_cast<app::TFolderChooser&>(modal);
            chooser.findChild<QLineEdit*>(QStringLiteral("FolderBox"))->setText(stay.Typed);
            // Calls accept directly, so the visibility read on the next line is the state OK left
            // behind; it has to be read before reject, which hides the chooser in either case.
            chooser.accept();
            stayedOpen = chooser.isVisible();
            chooser.reject();
        });
        EXPECT_FALSE(Run(stay.Options));
        EXPECT_TRUE(stayedOpen);
    }
    EXPECT_FALSE(fs::exists(Temp / "missing"));
}

} // namespace
} // namespace gui_testing
