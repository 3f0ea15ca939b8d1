#include "app/principal.h"

#include "app/error_box_text.h"
#include "app/folder_chooser_rules.h"
#include "app/folder_contents.h"
#include "app/window_design.h"
#include "commands/archive_commands.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace app {

namespace {

inline constexpr const char* SPackFinished = "Arquivos compactados com sucessooooo!!!";

// What a file moved into place is worth on the bar, in bytes staged. Measured on a tmpfs
// with 30,000 files of 1.5 KB on average, over an installed copy: staging 2.8 s, moves
// and removals 1.45 s, about half; the bar counts staging by bytes alone, so 1 KiB per
// file gives the moves about that part of it. For large files it is a sliver.
constexpr std::int64_t PLACING_BYTES_PER_FILE = 1024;

std::string StripLabel(TWorkStage stage, const std::string& fileName)
{
    switch (stage) {
    case TWorkStage::Preparing:
        return std::string(window_design::STRIP_PREPARING) + fileName;
    case TWorkStage::Installing:
        return std::string(window_design::STRIP_INSTALLING) + fileName;
    case TWorkStage::Working:
        break;
    }
    return fileName;
}

// The list's relative lines anchored to the current folder now, since a file dialog may
// change that folder while the work runs.
std::vector<std::string> AnchoredToCurrentFolder(std::vector<std::string> lines)
{
    std::string current;
    for (std::string& line : lines) {
        if (line.empty() || !platform::IsRelativePath(line))
            continue;
        if (current.empty())
            current = platform::IncludeTrailingPathDelimiter(platform::CurrentFolder());
        line = current + line;
    }
    return lines;
}

// The folder the pickers start in: the program's own folder, with a trailing separator.
std::string PickerStartFolder()
{
    return platform::ExtractFilePath(platform::ProgramFile());
}

} // namespace

TfrmCompactador::TfrmCompactador(TWindowView& view)
    : FView(view),
      FUpdateArchive(commands::UPDATE_ARCHIVE_PATH),
      FUpdateFolder(commands::UPDATE_EXTRACTION_FOLDER),
      FJob([&view](std::function<void()> function) { view.PostToWindowThread(std::move(function)); },
           [this](std::int64_t done, std::int64_t total, TWorkStage stage, const std::string& fileName) {
               WorkProgressed(done, total, StripLabel(stage, fileName));
           },
           [this](bool cancellable) { WorkCancellable(cancellable); },
           [this](std::exception_ptr failure) { WorkFinished(failure); })
{
}

TfrmCompactador::~TfrmCompactador() = default;

void TfrmCompactador::SetUpdatePaths(std::string archive, std::string folder)
{
    FUpdateArchive = std::move(archive);
    FUpdateFolder = std::move(folder);
}

void TfrmCompactador::Button1Click() { RunHandler(&TfrmCompactador::DoButton1Click); }
void TfrmCompactador::SpeedButton1Click() { RunHandler(&TfrmCompactador::DoSpeedButton1Click); }
void TfrmCompactador::SpeedButton2Click() { RunHandler(&TfrmCompactador::DoSpeedButton2Click); }
void TfrmCompactador::btnCompactaClick() { RunHandler(&TfrmCompactador::DoCompacta); }
void TfrmCompactador::btnDescompactaClick() { RunHandler(&TfrmCompactador::DoDescompacta); }

void TfrmCompactador::btnCancelarClick()
{
    if (FBusy)
        FJob.Cancel();
}

void TfrmCompactador::RunHandler(void (TfrmCompactador::*handler)())
{
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}

void TfrmCompactador::ShowFailure(const std::exception& error)
{
    FView.ShowError(ErrorBoxText(error.what()));
}

void TfrmCompactador::DoButton1Click()
{
    // The dialog leaves the process in the folder it ended in, as the system's does.
    if (const std::optional<std::vector<std::string>> files = FView.PickFiles())
        AppendToList(*files);
}

void TfrmCompactador::DoSpeedButton1Click()
{
    // The folder's own files and folders become lines; a folder line packs its tree.
    if (const std::optional<std::string> folder = SelectDirectory())
        AppendToList(TopLevelEntriesIn(platform::ExpandFileName(*folder)));
}

void TfrmCompactador::DoSpeedButton2Click()
{
    if (const std::optional<std::string> folder = SelectDirectory())
        FView.SetDestination(*folder);
}

std::optional<std::string> TfrmCompactador::SelectDirectory()
{
    const auto askYesNo = [this](const std::string& question) { return FView.AskYesNo(question); };
    const std::optional<std::string> folder =
        FView.PickFolder(PickerStartFolder(), [&askYesNo](const std::string& typed) {
            return FolderChooserAcceptsOk(typed, PICKER_OPTIONS, askYesNo);
        });
    if (folder)
        CreateChosenFolder(*folder, PICKER_OPTIONS);
    return folder;
}

void TfrmCompactador::DoCompacta()
{
    if (FBusy)
        return; // the commands are disabled while work runs
    const std::string destination = FView.Destination();
    const std::vector<std::string> sources = AnchoredToCurrentFolder(FView.ListLines());
    RunWork(
        [destination, sources](TArchiveJob::TReporter& reporter) {
            reporter.SetTotal(commands::BytesToPack(sources, destination));
            commands::PackFiles(destination, sources, zip::zcDeflate, reporter.Event());
        },
        // The command finishes the archive before it returns, so the message only ever
        // follows a complete archive.
        [this] {
            FView.HideProgress();
            FView.ShowMessage(SPackFinished);
        });
}

void TfrmCompactador::DoDescompacta()
{
    if (FBusy)
        return;
    RunWork(
        [archive = FUpdateArchive, folder = FUpdateFolder](TArchiveJob::TReporter& reporter) {
            const commands::TUnpackSize size = commands::SizeToUnpack(archive);
            reporter.SetTotal(size.Bytes, size.Files * PLACING_BYTES_PER_FILE);
            // Once every entry is staged the install moves them into place, which must
            // not stop half-way: a cancel is honoured until then, and refused after.
            commands::UnpackArchive(
                archive, folder, reporter.Event(TWorkStage::Preparing), [&reporter] { reporter.SetCancellable(false); },
                [&reporter](const std::string& target, std::size_t done, std::size_t count) {
                    reporter.FollowStep(target, static_cast<std::int64_t>(done), static_cast<std::int64_t>(count));
                });
        },
        // No message: the full bar shows it finished, then the strip goes.
        [this] { FView.ShowFinished(); });
}

void TfrmCompactador::RunWork(TWork work, std::function<void()> onSuccess)
{
    if (FBusy)
        throw std::logic_error("work is already running");
    FClosing = false;
    FCloseWhenDone = false;
    FLastDone = 0;
    FLastTotal = 0;
    FOnSuccess = std::move(onSuccess);
    FBusy = true;
    FView.SetBusy(true);
    FView.BeginProgress();
    try {
        FJob.Start(std::move(work));
    } catch (...) {
        FView.HideProgress();
        FView.SetBusy(false);
        FBusy = false;
        throw;
    }
}

void TfrmCompactador::WorkProgressed(std::int64_t done, std::int64_t total, const std::string& label)
{
    FLastDone = done;
    FLastTotal = total;
    if (FBusy)
        FView.ShowProgress(done, total, FCloseWhenDone ? std::string(window_design::STRIP_WAITING_FOR_INSTALL) : label);
}

void TfrmCompactador::WorkCancellable(bool cancellable)
{
    if (FBusy)
        FView.SetCancelEnabled(cancellable);
}

void TfrmCompactador::WorkFinished(std::exception_ptr failure)
{
    FView.SetBusy(false);
    const std::function<void()> onSuccess = std::move(FOnSuccess);
    FOnSuccess = nullptr;
    if (FClosing) {
        FView.HideProgress();
        FBusy = false;
        if (FCloseWhenDone)
            FView.CloseWindow();
        return;
    }
    if (failure == nullptr) {
        if (onSuccess)
            onSuccess();
        else
            FView.HideProgress();
    } else {
        FView.HideProgress();
        try {
            std::rethrow_exception(failure);
        } catch (const platform::EAbort&) {
            // The operator cancelled: nothing to report.
        } catch (const std::exception& error) {
            ShowFailure(error);
        }
    }
    FBusy = false;
}

bool TfrmCompactador::CloseQuery()
{
    if (!FJob.Running())
        return true;
    FClosing = true;
    if (FJob.Cancel())
        return true;
    // The work can no longer be stopped: the window closes once it has ended, and says
    // what it waits for.
    FCloseWhenDone = true;
    FView.ShowProgress(FLastDone, FLastTotal, std::string(window_design::STRIP_WAITING_FOR_INSTALL));
    return false;
}

void TfrmCompactador::DropOnList(const std::vector<std::string>& paths)
{
    AppendToList(paths);
}

void TfrmCompactador::DropOnDestination(const std::vector<std::string>& paths)
{
    if (!paths.empty())
        FView.SetDestination(paths.front());
}

void TfrmCompactador::AppendToList(const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    std::string addition;
    if (!FView.ListEndsWithLineBreak())
        addition += '\n';
    for (const std::string& line : lines)
        addition += line + '\n';
    FView.AppendToList(addition);
}

} // namespace app
