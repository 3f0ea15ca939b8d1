#include "commands/installation.h"

#include "commands/install_errors.h"
#include "commands/install_placing.h"
#include "commands/install_record_reader.h"
#include "commands/install_recovery.h"
#include "commands/install_undo.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "platform/paths.h"
#include "platform/text_format.h"

#include <algorithm>
#include <vector>

namespace commands {

namespace {

// Whether folder holds nothing but an install's record.
bool HoldsOnlyTheRecord(const std::string& folder)
{
    // Two names tell: the record, and anything else.
    const std::vector<platform::TFolderItem> items = platform::ListFolder(folder, 2);
    return std::all_of(items.begin(), items.end(),
                       [](const platform::TFolderItem& item) { return item.Name == INSTALL_RECORD_NAME; });
}

} // namespace

TInstallation::TInstallation(const std::string& folder, const std::vector<std::string>& entryNames)
    : FPath(platform::AbsoluteFolder(folder)), FCreatedDestination(!platform::PathExists(FPath)),
      FDestination(platform::TDirectoryHandle::Open(folder, true)), FRecord(FDestination, FPath),
      FFolders(FPath, FDestination), FNames(TInstallNames::ChooseToken(entryNames)),
      FStaging(FPath, FRecord, FNames, FSteps)
{
    try {
        Recover();
    } catch (...) {
        // A record that still tells of an earlier install stays for the next one.
        FEnded = true;
        FFolders.Release();
        throw;
    }
    try {
        FSteps.Token = FNames.Token();
        FRecord.Begin(FNames.Token());
        if (FCreatedDestination || HoldsOnlyTheRecord(FPath))
            FStaging.DestinationIsEmpty();
    } catch (...) {
        // Nothing of this install is recorded, nor done.
        End();
        throw;
    }
}

TInstallation::~TInstallation()
{
    if (FEnded)
        return;
    // What cannot be undone now stays in the record, for the next install to undo.
    if (Undo() == nullptr)
        End();
}

void TInstallation::Stage(zip::TZipFile& archive, int index)
{
    FStaging.Stage(archive, index);
}

void TInstallation::Place(TPlacingEvent onPlaced)
{
    FStaging.Release();
    try {
        TInstallPlacing(FFolders, FRecord, FNames, FSteps, std::move(onPlaced)).Place();
    } catch (...) {
        // Put back what was moved; what cannot be stays in the record.
        bool undone = false;
        try {
            if (FSteps.Phase == TInstallPhase::Placing)
                FRecord.Undoing();
            undone = Undo() == nullptr;
        } catch (...) {
        }
        if (undone)
            End();
        FEnded = true;
        throw;
    }
    End();
}

void TInstallation::Recover()
{
    TInstallSteps steps = FRecord.Read();
    if (steps.Empty())
        return;
    try {
        RecoverInstall(steps, FFolders, FRecord);
    } catch (const EDamagedRecord&) {
        FFolders.Release();
        FRecord.SetAside();
    } catch (const std::exception& error) {
        FFolders.Release();
        throw EInstallError(platform::FormatText(SInstallNotRecovered, FPath, error.what()));
    }
    FFolders.Release();
}

std::exception_ptr TInstallation::Undo() noexcept
{
    FStaging.Release();
    std::exception_ptr failure = TInstallUndo(FFolders, FNames, FSteps).Undo();
    FFolders.Release();
    return failure;
}

void TInstallation::End() noexcept
{
    FEnded = true;
    FStaging.Release();
    FFolders.Release();
    try {
        FRecord.Remove();
    } catch (const platform::EError&) {
    }
    if (!FCreatedDestination)
        return;
    // Let go of the destination (Windows keeps a held folder from being removed), then
    // remove it when nothing was put there.
    { const platform::TDirectoryHandle released = std::move(FDestination); }
    try {
        platform::TDirectoryHandle::Open(platform::ExtractFilePath(FPath), false)
            .RemoveEmptyFolder(platform::ExtractFileName(FPath));
    } catch (const platform::EError&) {
    }
}

} // namespace commands
