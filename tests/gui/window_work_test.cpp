// Long work in the real window: packing and unpacking run off the window's thread, so the
// window keeps handling events; the progress strip shows the job and cancels it, and a
// cancelled or closed-over job leaves the files as they were.
#include "window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <set>

namespace gui_testing {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::ShellQuote;

// Incompressible data, large enough that packing it takes many progress reports.
constexpr std::size_t LARGE_FILE_SIZE = 48 << 20;

const platform::TBytes& LargeData()
{
    static const platform::TBytes data = testing_support::RandomBytes(LARGE_FILE_SIZE, 10);
    return data;
}

// What the window showed while its work ran, sampled from its own event loop.
struct TWorkSightings {
    int TicksWhileWorking = 0;
    std::vector<int> BarValues; // each change, in order
    bool StartButtonsEnabled = false;
    bool BusyCursor = true;
    std::set<QString> FileNames;
};

class WindowWorkTest : public TWindowTest {
protected:
    WindowWorkTest()
    {
        QObject::connect(&FSampler, &QTimer::timeout, [this] { Sample(); });
        FSampler.start(10);
    }

    QWidget& Strip() { return Control<QWidget>("pnlProgresso"); }
    QProgressBar& Bar() { return Control<QProgressBar>("pbProgresso"); }

    // A file of the first size bytes of the large data.
    std::string MakeLargeFile(const std::string& name, std::size_t size = LARGE_FILE_SIZE)
    {
        const std::string path = Temp / name;
        fs::create_directories(fs::path(path).parent_path());
        const platform::TBytes& data = LargeData();
        testing_support::WriteFileBytes(path, platform::TBytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size)));
        return path;
    }

    // Waits, keeping the event loop running, until the job has made visible progress.
    void WaitForProgress()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return Bar().value() > 0; }, 600000));
    }

    // The files in the temporary folder, so that leftovers of a cancelled job show.
    std::set<std::string> FilesInTemp()
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Temp.Path()))
            names.insert(fs::relative(entry.path(), Temp.Path()).string());
        return names;
    }

    TWorkSightings Seen;

private:
    void Sample()
    {
        if (!Strip().isVisible())
            return;
        ++Seen.TicksWhileWorking;
        if (Seen.BarValues.empty() || Seen.BarValues.back() != Bar().value())
            Seen.BarValues.push_back(Bar().value());
        Seen.StartButtonsEnabled |= Control<QWidget>("btnCompacta").isEnabled() ||
                                    Control<QWidget>("btnDescompacta").isEnabled();
        const QCursor* cursor = QApplication::overrideCursor();
        Seen.BusyCursor &= cursor != nullptr && cursor->shape() == Qt::BusyCursor;
        Seen.FileNames.insert(Control<QLabel>("lblArquivo").text());
    }

    QTimer FSampler;
};

TEST_F(WindowWorkTest, PackingKeepsTheWindowRunningAndShowsItsProgress)
{
    const std::string large = MakeLargeFile("large.bin");
    const std::string archive = Temp / "out.zip";
    Memo().setPlainText(QString::fromStdString(large + "\n"));
    Destination().setText(QString::fromStdString(archive));

    TShownBox box;
    bool stripHiddenUnderBox = false;
    Modals.Then(PressInBox(box, QMessageBox::Ok, [&] { stripHiddenUnderBox = !Strip().isVisible(); }));
    QElapsedTimer working;
    working.start();
    Click("btnCompacta");
    EXPECT_TRUE(Strip().isVisible()) << "the strip appears as the work starts";
    WaitUntilIdle();
    const qint64 workedMs = working.elapsed();
    ExpectModalsAsScripted();

    // The 10 ms sampler ticks all along the work, however fast the machine packs: at least
    // once, and at least once per 100 ms that the work lasted (a loaded machine delays timers).
    EXPECT_GE(Seen.TicksWhileWorking, std::max<qint64>(1, workedMs / 100))
        << "the window's timers stopped while it packed for " << workedMs << " ms";
    ASSERT_GE(Seen.BarValues.size(), 2u) << "the bar never moved";
    EXPECT_TRUE(std::is_sorted(Seen.BarValues.begin(), Seen.BarValues.end()));
    EXPECT_GT(Seen.BarValues.back(), Seen.BarValues.front());
    EXPECT_FALSE(Seen.StartButtonsEnabled) << "work could be started twice";
    EXPECT_TRUE(Seen.BusyCursor);
    EXPECT_TRUE(Seen.FileNames.count(QString::fromStdString(large))) << "the current file was never named";

    EXPECT_EQ(box.Text, QStringLiteral("Arquivos compactados com sucessooooo!!!"));
    EXPECT_TRUE(stripHiddenUnderBox);
    EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(archive)).ExitCode, 0);
    EXPECT_FALSE(Strip().isVisible());
    EXPECT_TRUE(Control<QWidget>("btnCompacta").isEnabled());
    EXPECT_TRUE(Control<QWidget>("btnDescompacta").isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A running pack stopped by the strip's cancel button, or by closing the window.
class WindowStopTest : public WindowWorkTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowStopTest, AStoppedPackLeavesTheOldArchiveByteForByteAndAsksNothing)
{
    const std::string large = MakeLargeFile("large.bin");
    const std::string small = MakeFile("small.txt", "small");
    const std::string archive = Temp / "out.zip";
    ASSERT_EQ(RunCommand("cd " + ShellQuote(Temp.Path().string()) + " && zip -q out.zip small.txt").ExitCode, 0);
    // More large files than a fast machine packs before the stop arrives, however late the
    // window gets to it: links to the one large file, each its own entry.
    std::string lines = small + "\n";
    for (int copy = 0; copy < 16; ++copy) {
        const std::string link = Temp / ("large-" + std::to_string(copy) + ".bin");
        fs::create_hard_link(large, link);
        lines += link + "\n";
    }
    lines += small + "\n";
    const platform::TBytes before = ReadFileBytes(archive);
    const std::set<std::string> filesBefore = FilesInTemp();
    Memo().setPlainText(QString::fromStdString(lines));
    Destination().setText(QString::fromStdString(archive));

    Click("btnCompacta");
    WaitForProgress();
    if (std::string(GetParam()) == "Cancel")
        Click("btnCancelar");
    else
        Window.close();
    WaitUntilIdle();
    ExpectModalsAsScripted();

    EXPECT_EQ(ReadFileBytes(archive), before);
    EXPECT_EQ(FilesInTemp(), filesBefore) << "the stopped pack left a file behind";
    EXPECT_FALSE(Strip().isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(By, WindowStopTest, ::testing::Values("Cancel", "Close"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(WindowWorkTest, ACancelledUnpackLeavesEachFileWholeOrUntouched)
{
    // Several large entries, each replacing an older file of the same name.
    const std::vector<std::string> names = {"a.bin", "b.bin", "c.bin", "d.bin"};
    const std::size_t entrySize = LARGE_FILE_SIZE / 6;
    for (const std::string& name : names)
        MakeLargeFile("update/" + name, entrySize);
    const std::string archive = Temp / "Balomix.zip";
    ASSERT_EQ(RunCommand("cd " + ShellQuote(Temp / "update") + " && zip -q -1 " + ShellQuote(archive) + " *.bin")
                  .ExitCode,
              0);
    const std::string folder = Temp / "install/";
    for (const std::string& name : names)
        MakeFile("install/" + name, "old " + name);
    Window.SetUpdatePaths(archive, folder);

    // Cancelled at once: however fast the unpack, it stops at its first block.
    Click("btnDescompacta");
    Click("btnCancelar");
    WaitUntilIdle();
    ExpectModalsAsScripted();

    int untouched = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const platform::TBytes now = ReadFileBytes(folder + name);
        if (now == platform::TBytes(LargeData().begin(), LargeData().begin() + static_cast<std::ptrdiff_t>(entrySize)))
            continue;
        EXPECT_EQ(now, testing_support::BytesOf("old " + name)) << "neither whole nor untouched";
        ++untouched;
    }
    EXPECT_GT(untouched, 0) << "the unpack ran to its end";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(names.size()))
        << "the cancelled unpack left a file behind";
    EXPECT_FALSE(Strip().isVisible());
}

TEST_F(WindowWorkTest, AFinishedUnpackShowsAFullBarThenHidesTheStrip)
{
    MakeFile("update/leiame.txt", "read me");
    const std::string archive = Temp / "Balomix.zip";
    ASSERT_EQ(RunCommand("cd " + ShellQuote(Temp / "update") + " && zip -q " + ShellQuote(archive) + " leiame.txt")
                  .ExitCode,
              0);
    Window.SetUpdatePaths(archive, Temp / "install/");

    Press("btnDescompacta");
    ExpectModalsAsScripted();

    EXPECT_TRUE(Strip().isVisible());
    EXPECT_EQ(Bar().value(), Bar().maximum());
    EXPECT_TRUE(Control<QWidget>("btnDescompacta").isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Strip().isVisible(); }, 10000));
}

} // namespace
} // namespace gui_testing
