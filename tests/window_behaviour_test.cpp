// The window's behaviour without any toolkit: TfrmCompactador driven through a recording
// view that plays the operator's part in the dialogs and boxes and runs what the worker
// posts on the test's own thread, over real files and the real archive commands.
#include "app/folder_chooser_rules.h"
#include "app/principal.h"
#include "app/progress_tally.h"
#include "commands/archive_commands.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "support/test_support.h"
#include "zip/archive/zip_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using testing_support::PathOf;
using testing_support::ReadFileBytes;
using testing_support::ReadFileText;
using testing_support::Utf8Of;

// Compared whole with what the message box received, so a change to the wording in the window must
// be made here too.
const std::string SUCCESS_TEXT = "Arquivos compactados com sucessooooo!!!";

// A view that records what the window shows and answers its dialogs from a script.
class TRecordingView : public app::TWindowView {
public:
    // Answers, one per dialog in turn.
    std::deque<std::optional<std::vector<std::string>>> FileDialogAnswers;
    // Per folder chooser: the texts typed in turn, OK pressed after each; the chooser is
    // cancelled when they run out while it is still open.
    std::deque<std::vector<std::string>> FolderChooserTyping;
    // One answer is used up per question. A question asked when none is left throws, so an extra
    // question fails the test instead of getting a default answer.
    std::deque<bool> YesNoAnswers;
    // Runs inside ShowMessage, while the box would still be open, so a test can look at the disk
    // at the moment the operator reads the text.
    std::function<void()> WhileMessageShown;

    // What was shown, in order: "busy", "idle", "begin", "progress", "finished", "hide",
    // "cancel off", "cancel on", "message", "error", "close".
    std::vector<std::string> Events;
    std::vector<std::string> Questions;
    std::vector<std::string> Messages;
    std::vector<std::string> Errors;
    // The start folder of each chooser, recorded before the script is consulted.
    std::vector<std::string> ChooserStarts;
    // -1 means that no progress was shown, since 0 is a value that a real report can carry.
    std::int64_t LastDone = -1;
    std::int64_t LastTotal = -1;
    std::string LastFile;
    // Every progress shown: bytes done, bytes to do, the strip's label.
    struct TShownProgress {
        std::int64_t Done;
        std::int64_t Total;
        std::string Label;
    };
    std::vector<TShownProgress> Progress;
    // What CloseQuery answered when the window itself asked to be closed. It stays false if
    // CloseWindow was never called.
    bool ClosedByBehaviour = false;

    // The list box as one raw text with '\n' between lines. ListLines splits it, and AppendToList
    // adds to it without putting in line breaks of its own.
    std::string List;
    std::string DestinationText;
    // Set by the fixture's constructor. RunUntilIdle and CloseWindow use it without a check, so it
    // must be set before either runs.
    app::TfrmCompactador* Window = nullptr;

    // Runs what the worker posted, on this thread, until done() holds.
    void RunUntil(const std::function<bool()>& done)
    {
        // The condition is tested before each posted function, so the loop stops as soon as it
        // holds and leaves the rest queued for a later call. If it already holds, nothing runs.
        while (!done()) {
            // Declared outside the locked block so that the function runs after the lock is
            // released. Under the lock, the worker could not post meanwhile, and a function that
            // posts another would lock the same mutex twice.
            std::function<void()> next;
            {
                std::unique_lock<std::mutex> lock(FQueueLock);
                // A bound that only a hung worker reaches, so that a fault fails the test.
                if (!FPosted.wait_for(lock, std::chrono::minutes(10), [this] { return !FQueue.empty(); }))
                    throw std::runtime_error("the worker never reported back");
                next = std::move(FQueue.front());
                FQueue.pop_front();
            }
            next();
        }
    }
    void RunUntilIdle()
    {
        // The busy state is looked at only between posted functions, so the one that ends the work
        // runs to its end first. The box it shows is therefore already recorded when this returns.
        RunUntil([this] { return !Window->IsBusy(); });
    }

    bool Saw(const std::string& event) const
    {
        return std::find(Events.begin(), Events.end(), event) != Events.end();
    }

    std::optional<std::vector<std::string>> PickFiles() override
    {
        // A missing script entry is an error of the test, unlike a scripted std::nullopt, which
        // plays the operator pressing Cancel.
        if (FileDialogAnswers.empty())
            throw std::logic_error("an unscripted file dialog");
        auto answer = std::move(FileDialogAnswers.front());
        FileDialogAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> PickFolder(const std::string& startFolder, const TAcceptFolder& acceptFolder) override
    {
        ChooserStarts.push_back(startFolder);
        if (FolderChooserTyping.empty())
            throw std::logic_error("an unscripted folder chooser");
        const std::vector<std::string> typing = std::move(FolderChooserTyping.front());
        FolderChooserTyping.pop_front();
        // Each typed text goes through the window's own OK rule, and the first one accepted closes
        // the chooser. A refusal moves on to the next text, and running out of texts counts as
        // Cancel.
        for (const std::string& typed : typing)
            if (acceptFolder(typed))
                return typed;
        return std::nullopt;
    }
    bool AskYesNo(const std::string& question) override
    {
        // Recorded before the script is checked, so that an unexpected question is still in the
        // list when the exception is thrown.
        Questions.push_back(question);
        if (YesNoAnswers.empty())
            throw std::logic_error("an unscripted question");
        const bool yes = YesNoAnswers.front();
        YesNoAnswers.pop_front();
        return yes;
    }
    void ShowMessage(const std::string& text) override
    {
        // The event and the text are recorded before the callback runs, so the callback already
        // sees this message among those shown.
        Events.push_back("message");
        Messages.push_back(text);
        if (WhileMessageShown)
            WhileMessageShown();
    }
    void ShowError(const std::string& text) override
    {
        Events.push_back("error");
        Errors.push_back(text);
    }
    std::vector<std::string> ListLines() override
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        // Splits at each '\n' and keeps empty lines: "a\n\nb" gives "a", "" and "b". Text after
        // the last break is added below, while a closing break adds no extra line, so "a\n" gives
        // just "a" and an empty list gives no lines.
        for (std::size_t end; (end = List.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(List.substr(start, end - start));
        if (start < List.size())
            lines.push_back(List.substr(start));
        return lines;
    }
    // An empty list counts as ending with a break, so the first text appended to it needs no break
    // in front. With "typed line" in the list the answer is false, and the window has to start a
    // new line first.
    bool ListEndsWithLineBreak() override { return List.empty() || List.back() == '\n'; }
    void AppendToList(const std::string& text) override { List += text; }
    std::string Destination() override { return DestinationText; }
    void SetDestination(const std::string& text) override { DestinationText = text; }
    void SetBusy(bool busy) override { Events.push_back(busy ? "busy" : "idle"); }
    void BeginProgress() override { Events.push_back("begin"); }
    void ShowProgress(std::int64_t done, std::int64_t total, const std::string& label) override
    {
        Events.push_back("progress");
        LastDone = done;
        LastTotal = total;
        LastFile = label;
        Progress.push_back({done, total, label});
    }
    void ShowFinished() override { Events.push_back("finished"); }
    void HideProgress() override { Events.push_back("hide"); }
    void SetCancelEnabled(bool enabled) override { Events.push_back(enabled ? "cancel on" : "cancel off"); }
    // Called from the worker's thread, so it touches only the queue, under its lock. The view's
    // other members have no lock and must be used on the test's thread, which is why the worker's
    // reports travel through here.
    void PostToWindowThread(std::function<void()> function) override
    {
        {
            const std::lock_guard<std::mutex> lock(FQueueLock);
            FQueue.push_back(std::move(function));
        }
        FPosted.notify_one();
    }
    void CloseWindow() override
    {
        // The window is asked again whether it may close, and the answer is kept. A window that
        // requests its own closing and then refuses it would leave ClosedByBehaviour false.
        Events.push_back("close");
        ClosedByBehaviour = Window->CloseQuery();
    }

private:
    // Guards FQueue alone. FPosted is signalled after each push and is waited on with this same
    // mutex.
    std::mutex FQueueLock;
    std::condition_variable FPosted;
    std::deque<std::function<void()>> FQueue;
};

class WindowBehaviourTest : public ::testing::Test {
protected:
    // The view and the window need each other. The window takes the view by reference when it is
    // constructed, and the pointer back is filled in here, once both exist.
    WindowBehaviourTest() : FSavedFolder(fs::current_path()) { View.Window = &Window; }
    // The body of a destructor runs before the members are destroyed, so the process has left the
    // temporary folder before Temp goes. The next test also starts from the same current folder.
    ~WindowBehaviourTest() override { fs::current_path(FSavedFolder); }

    // Missing parent folders are created too, so a name such as "src/alpha.txt" works at once. The
    // full path is returned, ready for use as a line of the list.
    std::string MakeFile(const std::string& name, const std::string& contents)
    {
        const std::string path = testing_support::HostPath(Temp.Path().string(), name);
        fs::create_directories(PathOf(path).parent_path());
        testing_support::WriteFileText(path, contents);
        return path;
    }
    std::string At(const std::string& relative) { return testing_support::HostPath(Utf8Of(Temp.Path()), relative); }

    // Every file and folder under the temporary folder, so that leftovers show.
    std::set<std::string> Tree()
    {
        // Names are relative and held in a set because the iterator gives no fixed order. Two
        // trees are equal when the same names exist; contents are not compared, so tests that care
        // about them read the files as well.
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Temp.Path()))
            names.insert(Utf8Of(fs::relative(entry.path(), Temp.Path())));
        return names;
    }

    // The archive read back by the engine: each entry's name and extracted text.
    std::vector<std::pair<std::string, std::string>> ArchiveContents(const std::string& archive)
    {
        const std::string out = At("read back");
        // The folder is emptied before and removed after, so files of an earlier reading cannot
        // pass for entries of this archive and a later Tree() does not list it.
        fs::remove_all(PathOf(out));
        zip::TZipFile zip;
        zip.Open(archive, zip::zmRead);
        zip.ExtractAll(platform::IncludeTrailingPathDelimiter(out));
        // A vector of pairs keeps the order of the entries, so comparing with an expected list
        // checks order as well as names and texts.
        std::vector<std::pair<std::string, std::string>> contents;
        for (const std::string& name : zip.FileNames())
            contents.emplace_back(name, ReadFileText(testing_support::HostPath(out, name)));
        zip.Close();
        fs::remove_all(PathOf(out));
        return contents;
    }

    // The order of these members matters. They are destroyed in reverse, so the window goes first,
    // while the view it refers to still exists, and the temporary folder goes last.
    testing_support::TTempDir Temp;
    TRecordingView View;
    app::TfrmCompactador Window{View};

private:
    const fs::path FSavedFolder;
};

// ---- The list and the destination ----

TEST_F(WindowBehaviourTest, SelectedFilesAreAppendedAsNewLinesEveryTimeAndCancelChangesNothing)
{
    // The starting text has no line break at its end, so the first press must add one. The files
    // come in the order the dialog gave them, c before b, and the third press appends the same two
    // again.
    View.List = "typed line";
    View.FileDialogAnswers = {std::vector<std::string>{"/a/c.txt", "/a/b.txt"}, std::nullopt,
                              std::vector<std::string>{"/a/c.txt", "/a/b.txt"}};
    for (int press = 0; press < 3; ++press)
        Window.Button1Click();

    EXPECT_EQ(View.List, "typed line\n/a/c.txt\n/a/b.txt\n/a/c.txt\n/a/b.txt\n");
    EXPECT_TRUE(View.Errors.empty());
}

TEST_F(WindowBehaviourTest, TheListFolderButtonAppendsTheFolderFilesAndFoldersSortedByName)
{
    for (const char* name : {"b.txt", "a.txt", "Z.txt", ".hidden", "sub/inner.txt"})
        MakeFile(std::string("source/") + name, "x");
    // Folders are listed even when empty, while the contents of "sub" must not appear, as the
    // listing covers one level only.
    fs::create_directory(PathOf(At("source/empty folder")));
    const std::string folder = At("source");
    View.List = "first\n";
    View.FolderChooserTyping = {{folder}};

    Window.SpeedButton1Click();

    std::string expected = "first\n";
    // The expected order is by character code and not by alphabet: '.' comes before 'Z', and 'Z'
    // before 'a'.
    for (const char* name : {".hidden", "Z.txt", "a.txt", "b.txt", "empty folder", "sub"})
        expected += platform::IncludeTrailingPathDelimiter(folder) + name + "\n";
    EXPECT_EQ(View.List, expected);
    EXPECT_EQ(View.ChooserStarts, std::vector<std::string>{platform::ExtractFilePath(platform::ProgramFile())});
}

TEST_F(WindowBehaviourTest, DropsAppendEachPathAsGivenAndAFolderAsItsOwnLine)
{
    const std::string file = MakeFile("a/first.txt", "1");
    MakeFile("folder/inside.txt", "x");
    const std::string folder = At("folder");
    View.List = "typed line";
    View.DestinationText = "typed";

    Window.DropOnList({folder, file});
    // The destination holds one path, so the first one dropped replaces the typed text and the
    // second is ignored. On the list, both paths are added in the order of the drop, and the
    // folder is not expanded into inside.txt.
    Window.DropOnDestination({file, folder});

    EXPECT_EQ(View.List, "typed line\n" + folder + "\n" + file + "\n");
    EXPECT_EQ(View.DestinationText, file);
}

// ---- The folder chooser's OK rules ----

struct TChooserCase {
    const char* Name;
    const char* Typed; // relative to the temporary folder; "" for an empty box
    std::vector<bool> Answers;
    bool Chosen;         // the chooser closed on the folder
    int Questions;       // times "The specified directory does not exist. Create it?" was asked
    bool FolderExists;   // afterwards
};

// GoogleTest finds this by its name and arguments and prints the case's name in failures instead
// of the bytes of the structure.
void PrintTo(const TChooserCase& chooserCase, std::ostream* out)
{
    *out << chooserCase.Name;
}

class ChooserRulesTest : public WindowBehaviourTest, public ::testing::WithParamInterface<TChooserCase> {};

TEST_P(ChooserRulesTest, OkFollowsTheRulesAndAYesCreatesTheFolderWithItsParents)
{
    const TChooserCase& rules = GetParam();
    fs::create_directories(PathOf(At("there")));
    // The empty text is passed on as it is, because joining it to the temporary folder would name
    // a folder that exists and hide the empty-box case.
    const std::string typed = *rules.Typed == '\0' ? std::string() : At(rules.Typed);
    View.DestinationText = "unchanged";
    View.FolderChooserTyping = {{typed}};
    View.YesNoAnswers.assign(rules.Answers.begin(), rules.Answers.end());

    Window.SpeedButton2Click();

    // After a refusal the scripted operator has nothing more to type, so the chooser is cancelled
    // and the destination must keep its text.
    EXPECT_EQ(View.DestinationText, rules.Chosen ? typed : "unchanged");
    // The vector is built as the same text repeated, so one comparison checks both the number of
    // questions and their wording. A count of 0 gives an empty vector.
    EXPECT_EQ(View.Questions, std::vector<std::string>(rules.Questions, app::SConfirmCreateDir));
    if (!typed.empty()) {
        EXPECT_EQ(fs::is_directory(PathOf(typed)), rules.FolderExists);
    }
    EXPECT_TRUE(View.Errors.empty());
}

// The "Yes" case lacks two parent folders as well as the leaf, yet only one question may be asked.
// In the "No" case nothing may be created.
const TChooserCase CHOOSER_CASES[] = {
    {"ExistingFolderWithoutAQuestion", "there", {}, true, 0, true},
    {"EmptyBoxRefused", "", {}, false, 0, false},
    {"MissingFolderYes", "new/deeper/leaf", {true}, true, 1, true},
    {"MissingFolderNoStaysInTheChooser", "new/leaf", {false}, false, 1, false},
};

// GoogleTest accepts only letters and digits in these names, and each must be unique within the
// suite, so a new case's Name must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, ChooserRulesTest, ::testing::ValuesIn(CHOOSER_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowBehaviourTest, AMissingFolderIsRefusedWithoutAllowCreateAndAskedAboutWithPrompt)
{
    std::vector<std::string> asked;
    // Answers yes to everything, so a question that should not have been asked would be recorded.
    const auto ask = [&asked](const std::string& question) {
        asked.push_back(question);
        return true;
    };
    const std::string missing = At("missing");
    EXPECT_FALSE(app::FolderChooserAcceptsOk(missing, app::sdPrompt, ask));
    EXPECT_TRUE(asked.empty());
    // With sdAllowCreate alone the missing folder is accepted without a question. Accepting does
    // not create it: that is left to CreateChosenFolder, which acts only if sdPerformCreate is
    // given.
    EXPECT_TRUE(app::FolderChooserAcceptsOk(missing, app::sdAllowCreate, ask));
    EXPECT_TRUE(asked.empty()) << "asked without sdPrompt";
    app::CreateChosenFolder(missing, app::sdAllowCreate);
    EXPECT_FALSE(fs::exists(PathOf(missing))) << "created without sdPerformCreate";
}

TEST_F(WindowBehaviourTest, AFolderThatCannotBeCreatedShowsTheErrorBoxWithItsText)
{
    // A folder cannot be made beneath a regular file, so creation fails on any host without
    // depending on permissions.
    MakeFile("a file", "x");
    const std::string impossible = At("a file/sub");
    View.DestinationText = "unchanged";
    View.FolderChooserTyping = {{impossible}};
    View.YesNoAnswers = {true};

    Window.SpeedButton2Click();

    // An assertion that ends the test, since front() on an empty vector would be undefined
    // behaviour.
    ASSERT_EQ(View.Errors.size(), 1u);
    const std::string& text = View.Errors.front();
    // Only the fixed parts are compared: the opening, the end of the quoted path and the closing
    // full stop. The reason between them comes from the system and differs by host. Searching
    // backwards from position 0 can match only at the very start.
    EXPECT_EQ(text.rfind("Unable to create directory \"", 0), 0u) << text;
    EXPECT_NE(text.find("\". "), std::string::npos) << text;
    EXPECT_EQ(text.back(), '.') << text;
    EXPECT_EQ(View.DestinationText, "unchanged");
}

// ---- Packing and unpacking ----

TEST_F(WindowBehaviourTest, CompactarReportsSuccessOnlyOnceTheArchiveIsComplete)
{
    const std::string alpha = MakeFile("src/alpha.txt", "alpha contents");
    const std::string beta = MakeFile("other/beta.bin", std::string(100000, 'b'));
    const std::string archive = At("out.zip");
    View.List = alpha + "\n" + beta + "\n";
    View.DestinationText = archive;
    std::vector<std::pair<std::string, std::string>> whileShown;
    // The archive is read while the success box is up and not after the work, because a box shown
    // too early would go unnoticed once the archive had been completed.
    View.WhileMessageShown = [&] { whileShown = ArchiveContents(archive); };

    Window.btnCompactaClick();
    EXPECT_TRUE(Window.IsBusy());
    View.RunUntilIdle();

    EXPECT_EQ(View.Messages, std::vector<std::string>{SUCCESS_TEXT});
    EXPECT_TRUE(View.Errors.empty());
    // Entries carry the bare file name: the folders "src" and "other" do not appear.
    const std::vector<std::pair<std::string, std::string>> expected = {{"alpha.txt", "alpha contents"},
                                                                        {"beta.bin", std::string(100000, 'b')}};
    EXPECT_EQ(whileShown, expected) << "the success box came before the archive was complete";
    // Commands disabled, the strip shown, progress, then everything back before the box.
    EXPECT_EQ(View.Events.front(), "busy");
    EXPECT_EQ(View.Events[1], "begin");
    EXPECT_TRUE(View.Saw("progress"));
    EXPECT_EQ(View.LastTotal, commands::BytesToPack({alpha, beta}));
    EXPECT_LE(View.LastDone, View.LastTotal);
    // The last three events in order: the commands come back and the strip goes before the box
    // opens, so the operator does not see a busy window behind it.
    const std::vector<std::string> ending(View.Events.end() - 3, View.Events.end());
    EXPECT_EQ(ending, (std::vector<std::string>{"idle", "hide", "message"}));
}

TEST_F(WindowBehaviourTest, RelativeLinesAreTakenFromTheCurrentFolderAtThePress)
{
    MakeFile("picked/rel.txt", "relative");
    fs::current_path(PathOf(At("picked")));
    const std::string archive = At("out.zip");
    View.List = "rel.txt\n";
    View.DestinationText = archive;

    Window.btnCompactaClick();
    // Leaves the folder at once, while the work may still be running. There is no rel.txt in the
    // new current folder, so a line resolved only later would not be found.
    fs::current_path(Temp.Path());
    View.RunUntilIdle();

    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(View.Errors.empty()) << View.Errors.front();
    EXPECT_EQ(ArchiveContents(archive), (std::vector<std::pair<std::string, std::string>>{{"rel.txt", "relative"}}));
}

struct TPackFailureCase {
    const char* Name;
    const char* List; // "{a}" an existing file, "{missing}" a missing one
    const char* Expected; // the error box's text; "{missing}" and "{missing text}" filled in
};

void PrintTo(const TPackFailureCase& failure, std::ostream* out)
{
    *out << failure.Name;
}

class PackFailureTest : public WindowBehaviourTest, public ::testing::WithParamInterface<TPackFailureCase> {};

std::string Substitute(std::string text, const std::string& placeholder, const std::string& value)
{
    // The search goes on after the inserted value, so a value that contains the placeholder is not
    // replaced again and the loop ends.
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

TEST_P(PackFailureTest, ShowsTheErrorTextWithItsFullStopAndKeepsTheOldArchive)
{
    const TPackFailureCase& failure = GetParam();
    const std::string a = MakeFile("a.txt", "first file");
    const std::string missing = At("missing.txt");
    // Plain text is enough here, as the test only needs to recognise the old bytes. A pack that
    // wrote to the destination before it failed would change them.
    const std::string archive = MakeFile("out.zip", "the archive of an earlier pack");
    View.List = Substitute(Substitute(failure.List, "{a}", a), "{missing}", missing);
    View.DestinationText = archive;
    const std::string list = View.List;
    // Taken once all the files are in place, so a partial archive left behind by the failed pack
    // shows as an extra name.
    const std::set<std::string> before = Tree();

    Window.btnCompactaClick();
    View.RunUntilIdle();

    // The order of the two substitutions does not matter: "{missing}" includes its closing brace,
    // so it does not match within "{missing text}".
    const std::string expected = Substitute(Substitute(failure.Expected, "{missing}", missing), "{missing text}",
                                            testing_support::MissingFileText());
    EXPECT_EQ(View.Errors, std::vector<std::string>{expected});
    EXPECT_TRUE(View.Messages.empty());
    EXPECT_EQ(ReadFileText(archive), "the archive of an earlier pack");
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(View.List, list);
    EXPECT_EQ(View.DestinationText, archive);
}

// The empty line stands between two good ones because ListLines keeps it there as an empty name.
// In the other case a good file comes before the missing one.
const TPackFailureCase PACK_FAILURES[] = {
    {"EmptyLineInTheMiddle", "{a}\n\n{a}\n", "File name must not be empty."},
    {"MissingSource", "{a}\n{missing}\n", "Cannot open file \"{missing}\". {missing text}."},
};

INSTANTIATE_TEST_SUITE_P(Cases, PackFailureTest, ::testing::ValuesIn(PACK_FAILURES),
                         [](const auto& info) { return std::string(info.param.Name); });

// A pack stopped by Cancel (or Escape, which the views send to the same handler) or by
// closing the window, right after it started: however fast the machine, it stops at its
// first progress event.
class StoppedPackTest : public WindowBehaviourTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StoppedPackTest, LeavesTheOldArchiveByteForByteAndShowsNothing)
{
    const std::string large = At("large.bin");
    // 4 << 20 is 4,194,304 bytes of random data, which hardly compresses, so the pack has real
    // work left when the stop arrives.
    testing_support::WriteFileBytes(large, testing_support::RandomBytes(4 << 20, 3));
    const std::string small = MakeFile("small.txt", "small");
    const std::string archive = At("out.zip");
    commands::PackFiles(archive, {small});
    const platform::TBytes old = ReadFileBytes(archive);
    const std::set<std::string> before = Tree();
    View.List = small + "\n" + large + "\n";
    View.DestinationText = archive;

    Window.btnCompactaClick();
    // The parameter is a char pointer, so it is made a string to compare the text and not the
    // address.
    if (std::string(GetParam()) == "Cancel")
        Window.btnCancelarClick();
    else
        EXPECT_TRUE(Window.CloseQuery()) << "cancellable work keeps the window from closing";
    View.RunUntilIdle();

    EXPECT_EQ(ReadFileBytes(archive), old);
    EXPECT_EQ(Tree(), before) << "the stopped pack left a file behind";
    EXPECT_TRUE(View.Messages.empty());
    EXPECT_TRUE(View.Errors.empty());
    EXPECT_FALSE(View.Saw("close")) << "the view closes itself on the operator's close";
    // The strip is hidden last, with neither the finished bar nor a box after it.
    EXPECT_EQ(View.Events.back(), "hide");
    EXPECT_TRUE(View.Saw("idle"));
}

INSTANTIATE_TEST_SUITE_P(By, StoppedPackTest, ::testing::Values("Cancel", "Close"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(WindowBehaviourTest, DescompactarUnpacksSilentlyAndShowsAFullBar)
{
    const std::string app = MakeFile("update/app.exe", "program");
    const std::string readme = MakeFile("update/leiame.txt", "read me");
    const std::string archive = At("Balomix.zip");
    commands::PackFiles(archive, {app, readme});
    const std::string folder = platform::IncludeTrailingPathDelimiter(At("install"));
    // The old file is longer than the new one, so writing over it without shortening it would
    // leave a tail that the comparison below detects.
    MakeFile("install/leiame.txt", "old text that is longer than the new one");
    Window.SetUpdatePaths(archive, folder);

    Window.btnDescompactaClick();
    View.RunUntilIdle();

    EXPECT_EQ(ReadFileText(folder + "app.exe"), "program");
    EXPECT_EQ(ReadFileText(folder + "leiame.txt"), "read me");
    EXPECT_TRUE(View.Messages.empty());
    EXPECT_TRUE(View.Errors.empty());
    // The strip stays on show with its full bar: there is no "hide" after it, unlike the end of a
    // pack.
    EXPECT_EQ(View.Events.back(), "finished");
    // The install's moves into place ran with Cancel refused.
    EXPECT_TRUE(View.Saw("cancel off"));
}

TEST_F(WindowBehaviourTest, AnInstallNamesItsStagesAndItsBarRisesThroughTheMovesIntoPlace)
{
    std::vector<std::string> files;
    // Each file holds its own first letter 5000 times, so the three together make the 15,000 bytes
    // that the bar is measured against below.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        files.push_back(MakeFile(std::string("update/") + name, std::string(5000, *name)));
    const std::string archive = At("Balomix.zip");
    commands::PackFiles(archive, files);
    const std::string folder = platform::IncludeTrailingPathDelimiter(At("install"));
    // One of the three files is already there, so the install has to replace a file as well as add
    // new ones.
    MakeFile("install/b.txt", "old");
    Window.SetUpdatePaths(archive, folder);

    Window.btnDescompactaClick();
    View.RunUntilIdle();

    ASSERT_TRUE(View.Errors.empty()) << View.Errors.front();
    // The first report of each stage is shown at once; the moves into place are worth a
    // share of the bar beyond the bytes staged.
    ASSERT_GE(View.Progress.size(), 2u);
    const std::int64_t staged = 3 * 5000;
    EXPECT_EQ(View.Progress.front().Label, "Preparando: " + folder + "a.txt");
    EXPECT_LE(View.Progress.front().Done, staged);
    const auto installing = std::find_if(View.Progress.begin(), View.Progress.end(), [](const auto& shown) {
        return shown.Label.starts_with("Instalando: ");
    });
    ASSERT_NE(installing, View.Progress.end());
    EXPECT_EQ(installing->Label, "Instalando: " + folder + "a.txt");
    // Staging accounts for at most 15,000, so the first move must stand above that and still below
    // the total. The total therefore has to be larger than the bytes staged.
    EXPECT_GT(installing->Done, staged);
    EXPECT_LT(installing->Done, installing->Total);
    // The total must be the same in every report: if it grew between stages, the bar would fall
    // back even though the bytes done had risen.
    for (std::size_t i = 1; i < View.Progress.size(); ++i) {
        EXPECT_GE(View.Progress[i].Done, View.Progress[i - 1].Done) << "the bar went back";
        EXPECT_EQ(View.Progress[i].Total, View.Progress.front().Total);
    }
    EXPECT_EQ(View.Events.back(), "finished");
}

TEST_F(WindowBehaviourTest, DescompactarWithoutTheArchiveShowsTheErrorBox)
{
    // Missing in a folder that exists, so that every host gives the missing-file text.
    const std::string archive = At("Balomix.zip");
    Window.SetUpdatePaths(archive, At("install"));

    Window.btnDescompactaClick();
    View.RunUntilIdle();

    EXPECT_EQ(View.Errors,
              std::vector<std::string>{"Cannot open file \"" + archive + "\". " + testing_support::MissingFileText() + "."});
    // The failure must come before the target folder is made.
    EXPECT_FALSE(fs::exists(PathOf(At("install"))));
}

// ---- Work that can no longer be cancelled ----

// Work of the test's own that waits at two gates: before it leaves the cancellable part,
// and inside the part that may not be cancelled.
class UncancellableWorkTest : public WindowBehaviourTest {
protected:
    void Start()
    {
        // The work runs in two steps, so a test can act before the point of no return or after it.
        // Both gates have to be opened, or the worker waits for ever and RunUntilIdle runs into
        // its time limit.
        Window.RunWork(
            [this](app::TArchiveJob::TReporter& reporter) {
                FReachCommitPoint.get_future().wait();
                // A cancel requested earlier takes effect here: the call does not return normally,
                // so Committed stays false and the second gate is never reached.
                reporter.SetCancellable(false);
                Committed = true;
                FFinish.get_future().wait();
                // A report made after the second gate, so that progress still arrives once a test
                // has pressed Cancel or closed the window.
                reporter.FollowStep("moved.txt", 1, 2);
                Finished = true;
            },
            [this] { SuccessShown = true; });
    }
    void LetItCommit() { FReachCommitPoint.set_value(); }
    void LetItFinish() { FFinish.set_value(); }

    bool Committed = false; // written by the worker, read after it ended
    bool Finished = false;
    bool SuccessShown = false;

private:
    // These belong to the derived class and are destroyed before the window in the base, so each
    // test must run the work to its end before it returns. A future can be taken from a promise
    // only once, so Start may be called once per test.
    std::promise<void> FReachCommitPoint;
    std::promise<void> FFinish;
};

TEST_F(UncancellableWorkTest, CancelAndEscapeDoNothingOnceTheWorkCannotBeCancelled)
{
    Start();
    LetItCommit();
    // Seeing this event proves that the worker has passed the commit point, so the presses that
    // follow cannot come too early.
    View.RunUntil([this] { return View.Saw("cancel off"); });
    Window.btnCancelarClick();
    Window.btnCancelarClick();
    LetItFinish();
    View.RunUntilIdle();

    EXPECT_TRUE(Finished);
    EXPECT_TRUE(SuccessShown);
    EXPECT_TRUE(View.Errors.empty());
}

TEST_F(UncancellableWorkTest, ClosingWaitsForTheWorkToEndAndThenClosesTheWindow)
{
    Start();
    LetItCommit();
    View.RunUntil([this] { return View.Saw("cancel off"); });
    // A refusal now, with the request remembered: the window closes itself later, when the work
    // has ended.
    EXPECT_FALSE(Window.CloseQuery()) << "the window closed while work it cannot stop ran";
    EXPECT_FALSE(View.Saw("close"));
    ASSERT_FALSE(View.Progress.empty());
    // The position of the label shown in answer to the close. The loop below starts here, so that
    // a later report of the work cannot replace the text with the name of a file.
    const std::size_t shownBeforeClose = View.Progress.size() - 1;
    EXPECT_EQ(View.Progress.back().Label, "Aguardando o fim da instalação…");
    LetItFinish();
    View.RunUntilIdle();
    for (std::size_t i = shownBeforeClose; i < View.Progress.size(); ++i)
        EXPECT_EQ(View.Progress[i].Label, "Aguardando o fim da instalação…") << "the wait was not named";

    EXPECT_TRUE(Finished);
    EXPECT_EQ(std::count(View.Events.begin(), View.Events.end(), "close"), 1);
    // CloseQuery gave two different answers: false while the work ran, and true when the window
    // closed itself afterwards.
    EXPECT_TRUE(View.ClosedByBehaviour) << "the window asked to close was still kept open";
    EXPECT_FALSE(SuccessShown) << "nothing is shown while the window closes";
    EXPECT_TRUE(View.Messages.empty() && View.Errors.empty());
}

TEST_F(UncancellableWorkTest, ACancelBeforeThePointOfNoReturnStopsTheWorkThere)
{
    Start();
    Window.btnCancelarClick();
    LetItCommit();
    // The second gate is opened although the work should not reach it, so that a cancel which
    // failed to stop it shows as a failed check and not as a long wait.
    LetItFinish();
    View.RunUntilIdle();

    EXPECT_FALSE(Committed);
    EXPECT_FALSE(SuccessShown);
    EXPECT_TRUE(View.Errors.empty()) << "a cancel is not an error";
    EXPECT_FALSE(View.Saw("cancel off"));
}

TEST_F(WindowBehaviourTest, TheCommandsDoNothingWhileWorkRuns)
{
    const std::string a = MakeFile("a.txt", "a");
    std::promise<void> finish;
    // The work holds the promise by reference, so it has to end before this test returns. The
    // empty second argument means that nothing is to be run on success.
    Window.RunWork([&finish](app::TArchiveJob::TReporter&) { finish.get_future().wait(); }, {});
    // The list and the destination are valid, so a pack that was wrongly started would leave an
    // archive and a second "busy" to be found below.
    View.List = a + "\n";
    View.DestinationText = At("out.zip");
    Window.btnCompactaClick();
    Window.btnDescompactaClick();
    finish.set_value();
    View.RunUntilIdle();

    EXPECT_TRUE(View.Errors.empty());
    EXPECT_EQ(std::count(View.Events.begin(), View.Events.end(), "busy"), 1);
    EXPECT_FALSE(fs::exists(PathOf(At("out.zip"))));
}

TEST(BarPositionTest, CountsThousandthsOfTheWorkWithinTheBar)
{
    // Fractions are cut off, so 1 of 3 gives 333. A total of 0 gives 0 instead of a division by
    // zero, and values outside the range are held at its ends: 11 of 10 gives 1000 and -1 gives 0.
    // The last case uses byte counts far beyond 32 bits.
    const struct {
        std::int64_t Done;
        std::int64_t Total;
        int Position;
    } cases[] = {
        {0, 0, 0},           {5, 0, 0},       {0, 10, 0},      {1, 3, 333},
        {10, 10, 1000},      {11, 10, 1000},  {-1, 10, 0},
        {std::int64_t(3) << 40, std::int64_t(4) << 40, 750},
    };
    for (const auto& bar : cases)
        EXPECT_EQ(app::BarPosition(bar.Done, bar.Total), bar.Position) << bar.Done << " of " << bar.Total;
}

} // namespace
