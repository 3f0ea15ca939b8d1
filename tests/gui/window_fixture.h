// A fixture holding the real main window, shown under the test platform, with a temporary
// folder and a modal driver; the process's current folder is restored afterwards, since
// the file dialog may change it.
#pragma once

#include "app/qt/qt_window.h"
#include "modal_driver.h"
#include "qt_printers.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace gui_testing {

class TWindowTest : public ::testing::Test {
protected:
    TWindowTest() : FSavedFolder(QDir::currentPath())
    {
        Window.show();
        if (!QTest::qWaitForWindowExposed(&Window))
            throw std::runtime_error("the window was never shown");
    }
    ~TWindowTest() override { QDir::setCurrent(FSavedFolder); }

    template <typename TControl>
    TControl& Control(const char* name)
    {
        auto* control = Window.findChild<TControl*>(QString::fromLatin1(name));
        if (control == nullptr)
            throw std::runtime_error(std::string("no control ") + name);
        return *control;
    }

    QPlainTextEdit& Memo() { return Control<QPlainTextEdit>("Memo1"); }
    QLineEdit& Destination() { return Control<QLineEdit>("edtDestino"); }
    // Presses a button and waits until what it started has ended and its result has been
    // shown (archive work runs on a worker thread).
    void Press(const char* name)
    {
        Click(name);
        WaitUntilIdle();
    }
    // Presses a button and returns at once.
    void Click(const char* name) { Control<QAbstractButton>(name).click(); }
    void WaitUntilIdle()
    {
        if (!QTest::qWaitFor([this] { return !Window.IsBusy(); }, 600000))
            throw std::runtime_error("the window's work never ended");
    }

    // A file in the temporary folder, with its contents; returns its path.
    std::string MakeFile(const std::string& name, const std::string& contents)
    {
        const std::string path = Temp / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testing_support::WriteFileText(path, contents);
        return path;
    }

    // Every scripted modal window came and nothing else did.
    void ExpectModalsAsScripted()
    {
        EXPECT_TRUE(Modals.AllStepsDone()) << "a modal window the test waited for never came";
        EXPECT_TRUE(Modals.Unexpected().isEmpty()) << Modals.Unexpected().join(QStringLiteral(", ")).toStdString();
    }

    testing_support::TTempDir Temp;
    app::TQtWindow Window;
    TModalDriver Modals;

private:
    const QString FSavedFolder;
};

} // namespace gui_testing
