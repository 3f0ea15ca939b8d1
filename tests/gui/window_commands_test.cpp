// The two archive buttons pressed in the real window: "Compactar" packs the list into the
// destination and reports success only for a finished archive; "Descompactar" unpacks the
// update archive. Failures come up in the error box and leave the window's inputs alone.
#include "window_fixture.h"

#include "zip/archive/zip_file.h"

#include <QApplication>

namespace gui_testing {
namespace {

using testing_support::RunCommand;
using testing_support::ShellQuote;

// Compared in full, so it has to match the window's text letter by letter.
const QString SUCCESS_TEXT = QStringLiteral("Arquivos compactados com sucessooooo!!!");
// The application title of the test program, made from its executable's name.
const QString TITLE = QStringLiteral("gui_tests");

// Reads through the program's own zip reader; the tests compare whole lists, so both the names and
// their order count.
std::vector<std::string> EntryNames(const std::string& archive)
{
    zip::TZipFile zip;
    zip.Open(archive, zip::zmRead);
    return zip.FileNames();
}

// The peer tool finds the archive complete and every entry intact.
bool PeerFindsArchiveSound(const std::string& archive)
{
    // The -t option unpacks every entry in memory and checks its CRC; exit code 0 means neither
    // errors nor warnings.
    return RunCommand("unzip -tqq " + ShellQuote(archive)).ExitCode == 0;
}

// With -p only the entry's data goes to the output. unzip takes the name as a wildcard pattern, so
// this suits plain names.
std::string EntryText(const std::string& archive, const std::string& name)
{
    return RunCommand("unzip -p " + ShellQuote(archive) + " " + ShellQuote(name)).Output;
}

// Checks what the failures have in common; the text differs from case to case and is left to the
// caller.
void ExpectErrorBox(const TShownBox& box)
{
    EXPECT_TRUE(box.Shown);
    EXPECT_EQ(box.Icon, QMessageBox::Critical);
    EXPECT_EQ(box.Title, TITLE);
    EXPECT_EQ(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

class WindowCommandsTest : public TWindowTest {
protected:
    // Replaces both inputs, so nothing from an earlier fill remains.
    void Fill(const std::string& list, const std::string& destination)
    {
        Memo().setPlainText(QString::fromStdString(list));
        Destination().setText(QString::fromStdString(destination));
    }
};

TEST_F(WindowCommandsTest, CompactarPacksTheListAndReportsSuccessOnlyOnceTheArchiveIsFinished)
{
    const std::string alpha = MakeFile("src/alpha.txt", "alpha contents");
    // Large and made of one repeated byte, next to the few bytes of alpha.txt, so a small and a
    // big file go through one pack.
    const std::string beta = MakeFile("other/beta.bin", std::string(100000, 'b'));
    const std::string archive = Temp / "out.zip";
    Fill(alpha + "\n" + beta + "\n", archive);

    TShownBox box;
    bool soundWhileShown = false;
    std::vector<std::string> namesWhileShown;
    // The archive is examined while the box is still up. Checked after Press, an archive that was
    // finished only once the box had closed would pass as well.
    Modals.Then(PressInBox(box, QMessageBox::Ok, [&] {
        soundWhileShown = PeerFindsArchiveSound(archive);
        namesWhileShown = EntryNames(archive);
    }));
    Press("btnCompacta");
    ExpectModalsAsScripted();

    EXPECT_TRUE(box.Shown);
    EXPECT_EQ(box.Text, SUCCESS_TEXT);
    EXPECT_EQ(box.Title, TITLE);
    EXPECT_EQ(box.Icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Leaves room for rounding when the centres are computed: an offset of (1, 1) passes, (2, 1)
    // does not.
    EXPECT_LE(box.OffsetFromScreenCentre.manhattanLength(), 2) << "the box is not centred on the screen";
    EXPECT_TRUE(soundWhileShown) << "the success box came before the archive was finished";
    // The two files come from different folders, and neither folder is part of an entry name.
    EXPECT_EQ(namesWhileShown, (std::vector<std::string>{"alpha.txt", "beta.bin"}));
    EXPECT_EQ(EntryText(archive, "alpha.txt"), "alpha contents");
    EXPECT_EQ(EntryText(archive, "beta.bin"), std::string(100000, 'b'));
}

// A name the list must keep exactly, and its sibling that a loose reading would turn it into.
struct TExactNameCase {
    // Becomes the end of the test's name, for which gtest takes only letters, digits and
    // underscores.
    const char* Name;
    const char* ListedFile;
    const char* Sibling;
};

// Qt's plain text of a document turns U+00A0 into a space and U+2028 into a line break. The first
// name would then read as its sibling, the second as two lines, "nota" and "fiscal.txt".
const TExactNameCase EXACT_NAMES[] = {
    {"NoBreakSpace", "nota\u00A0fiscal.txt", "nota fiscal.txt"},
    {"LineSeparator", "nota\u2028fiscal.txt", "fiscal.txt"},
};

// gtest finds this by the argument's type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const TExactNameCase& names, std::ostream* out)
{
    *out << names.Name;
}

class WindowExactNamesTest : public WindowCommandsTest, public ::testing::WithParamInterface<TExactNameCase> {};

// The entry's bytes as Python's zipfile reads them.
std::string PeerEntryBytes(const std::string& archive, const std::string& name)
{
    // Archive and name arrive as arguments, so no character in them is read as Python or as a
    // pattern. Writing to the buffer keeps the bytes free of any text encoding.
    return RunCommand("python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' " +
                      ShellQuote(archive) + " " + ShellQuote(name))
        .Output;
}

// The listed file, its sibling and "nota" all exist, so a misread name would pack the wrong file
// without an error; their differing contents show which one was taken.
TEST_P(WindowExactNamesTest, CompactarPacksTheVeryFileThePickerListed)
{
    const TExactNameCase& names = GetParam();
    MakeFile(std::string("picked/") + names.ListedFile, "the listed file");
    MakeFile(std::string("picked/") + names.Sibling, "its sibling");
    MakeFile("picked/nota", "a piece of the name");
    const std::string archive = Temp / "out.zip";
    Destination().setText(QString::fromStdString(archive));

    QStringList returned;
    TShownBox box;
    Modals.Then(ChooseFilesAndConfirm(Temp / "picked", {QString::fromUtf8(names.ListedFile)}, returned));
    Press("Button1");
    // Queued only after the picker has been dealt with, so the box step cannot be given to the
    // file dialog.
    Modals.Then(PressInBox(box));
    Press("btnCompacta");
    ExpectModalsAsScripted();

    // Stops here if the dialog confirmed nothing, as the later checks would then only repeat that
    // failure.
    ASSERT_EQ(returned.size(), 1);
    EXPECT_EQ(box.Text, SUCCESS_TEXT);
    EXPECT_EQ(EntryNames(archive), std::vector<std::string>{names.ListedFile});
    EXPECT_EQ(PeerEntryBytes(archive, names.ListedFile), "the listed file");
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowExactNamesTest, ::testing::ValuesIn(EXACT_NAMES),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TPackFailureCase {
    const char* Name;
    // The list's lines; "{a}" stands for an existing file, "{missing}" for a missing one.
    const char* List;
    // True makes the destination an existing folder; false puts an old file there, which must
    // survive the failure.
    bool DestinationIsFolder;
    // The error box's text, with "{destination}" and "{missing}" standing for those paths.
    const char* ExpectedMessage;
    // Set where the message ends in a reason that the case does not spell out; then only its
    // beginning and the closing full stop are checked.
    bool MessageIsPrefix;
};

// The line break at the end of a list adds no entry, as the successful pack shows, so the empty
// line that fails has to stand between two files.
const TPackFailureCase PACK_FAILURES[] = {
    {"EmptyLineInTheMiddle", "{a}\n\n{a}\n", false, "File name must not be empty.", false},
    {"MissingSource", "{a}\n{missing}\n", false, "Cannot open file \"{missing}\". No such file or directory.", false},
    {"DestinationIsAFolder", "{a}\n", true, "Cannot create file \"{destination}\". ", true},
};

void PrintTo(const TPackFailureCase& failure, std::ostream* out)
{
    *out << failure.Name;
}

class WindowPackFailureTest : public WindowCommandsTest, public ::testing::WithParamInterface<TPackFailureCase> {};

// The search goes on behind the inserted value, so a value that contains the placeholder is not
// expanded again. With "/t/a.txt" for "{a}" in "{a}\n\n{a}\n", the first match is at 0, the search
// resumes at 8 and finds the second at 10. The placeholder must not be empty, or the loop would
// not end.
std::string Substitute(std::string text, const std::string& placeholder, const std::string& value)
{
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

TEST_P(WindowPackFailureTest, ShowsTheErrorBoxKeepsTheInputsAndTheOldArchive)
{
    const TPackFailureCase& failure = GetParam();
    const std::string a = MakeFile("a.txt", "first file");
    const std::string missing = Temp / "missing.txt";
    const std::string destination = Temp / (failure.DestinationIsFolder ? "a folder" : "out.zip");
    // Plain text rather than a zip, since the test only asks whether the bytes are still there.
    const std::string oldArchive = "the archive of an earlier pack";
    if (failure.DestinationIsFolder)
        std::filesystem::create_directory(destination);
    else
        MakeFile("out.zip", oldArchive);
    const std::string list = Substitute(Substitute(failure.List, "{a}", a), "{missing}", missing);
    Fill(list, destination);

    TShownBox box;
    Modals.Then(PressInBox(box));
    Press("btnCompacta");
    ExpectModalsAsScripted();

    ExpectErrorBox(box);
    const std::string expected =
        Substitute(Substitute(failure.ExpectedMessage, "{destination}", destination), "{missing}", missing);
    if (failure.MessageIsPrefix) {
        EXPECT_TRUE(box.Text.startsWith(QString::fromStdString(expected))) << box.Text.toStdString();
        EXPECT_TRUE(box.Text.endsWith(QLatin1Char('.'))) << box.Text.toStdString();
    } else {
        EXPECT_EQ(box.Text.toStdString(), expected);
    }

    // The list is compared with its empty and missing lines, so the operator could correct it in
    // place.
    EXPECT_EQ(Memo().toPlainText().toStdString(), list);
    EXPECT_EQ(Destination().text().toStdString(), destination);
    EXPECT_TRUE(Window.isVisible() && Window.isEnabled());
    if (failure.DestinationIsFolder) {
        EXPECT_TRUE(std::filesystem::is_directory(destination));
    } else {
        // In the missing-source case a valid file comes first in the list, so the old archive has
        // to survive a pack that fails after its first line.
        EXPECT_EQ(testing_support::ReadFileText(destination), oldArchive);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowPackFailureTest, ::testing::ValuesIn(PACK_FAILURES),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowCommandsTest, TheWindowStaysUsableAfterAFailure)
{
    const std::string a = MakeFile("a.txt", "first file");
    const std::string archive = Temp / "out.zip";
    // The trailing separator makes the destination name a folder that does not exist, so the first
    // pack fails.
    Fill(a + "\n", archive + "/");

    TShownBox error;
    TShownBox success;
    Modals.Then(PressInBox(error));
    Press("btnCompacta");
    // Only the destination is corrected; the second pack relies on the list having survived the
    // failure.
    Destination().setText(QString::fromStdString(archive));
    Modals.Then(PressInBox(success));
    Press("btnCompacta");
    ExpectModalsAsScripted();

    EXPECT_EQ(error.Icon, QMessageBox::Critical);
    EXPECT_EQ(success.Text, SUCCESS_TEXT);
    EXPECT_EQ(EntryNames(archive), (std::vector<std::string>{"a.txt"}));
}

TEST_F(WindowCommandsTest, DescompactarUnpacksTheUpdateArchiveSilently)
{
    MakeFile("update/bin/app.exe", "program");
    MakeFile("update/leiame.txt", "read me");
    const std::string archive = Temp / "Balomix.zip";
    // Runs inside the folder so that the entries are named bin/app.exe and leiame.txt, without the
    // path of the temporary folder.
    ASSERT_EQ(RunCommand("cd " + ShellQuote(Temp / "update") + " && zip -qr " + ShellQuote(archive) + " bin leiame.txt")
                  .ExitCode,
              0);
    // Ends in a separator because file names are appended to it directly further down.
    const std::string folder = Temp / "install/";
    std::filesystem::create_directory(folder);
    // The old file is longer than its replacement, so writing over it without cutting it off would
    // leave a tail that the comparison catches.
    MakeFile("install/leiame.txt", "old text that is longer than the new one");
    Window.SetUpdatePaths(archive, folder);

    // No step is queued, so any box, even one that reports success, would be recorded as
    // unexpected.
    Press("btnDescompacta");
    ExpectModalsAsScripted();

    EXPECT_EQ(testing_support::ReadFileText(folder + "bin/app.exe"), "program");
    EXPECT_EQ(testing_support::ReadFileText(folder + "leiame.txt"), "read me");
}

TEST_F(WindowCommandsTest, DescompactarWithoutTheUpdateArchiveShowsTheErrorBox)
{
    // The test creates no "Update" folder, so opening the archive fails whatever the destination
    // holds.
    const std::string archive = Temp / "Update/Balomix.zip";
    Window.SetUpdatePaths(archive, Temp / "install/");

    TShownBox box;
    Modals.Then(PressInBox(box));
    Press("btnDescompacta");
    ExpectModalsAsScripted();

    ExpectErrorBox(box);
    EXPECT_EQ(box.Text.toStdString(), "Cannot open file \"" + archive + "\". No such file or directory.");
}

} // namespace
} // namespace gui_testing
