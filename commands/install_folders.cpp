/*
 * Turns a target's name into an open handle on its parent folder below the destination, and
 * renames files within one such folder. Holding and Existing share Reach, which keeps the last
 * handle in FHeld under FHeldName. Use a returned handle only until the next call for a target in
 * another folder, or Release.
 */
#include "commands/install_folders.h"

#include "commands/install_names.h"
#include "commands/install_record_reader.h"
#include "commands/install_test_hook.h"
#include "platform/file_system.h"
#include "zip/archive/extract_path.h"
#include "zip/format/zip_exception.h"

namespace commands {

void MoveToFreeName(const platform::TDirectoryHandle& folder, const std::string& from, const std::string& to,
                    const char* step)
{
    KillInstallHereForTests(step);
    if (!folder.MoveClosedFileIfFree(from, to))
        throw platform::EFCreateError(platform::FileExistsFailure(folder.ChildPath(to)));
}

bool SwapNames(const platform::TDirectoryHandle& folder, const std::string& first, const std::string& second,
               const char* step)
{
    // Tested ahead of the hook: without an exchange, MoveIn falls back to MoveToFreeName with the
    // same step, which calls the hook itself.
    if (!platform::TDirectoryHandle::CAN_EXCHANGE_FILES)
        return false;
    KillInstallHereForTests(step);
    return folder.ExchangeClosedFiles(first, second);
}

TInstallFolders::TInstallFolders(std::string destination, const platform::TDirectoryHandle& folder)
    : FDestination(std::move(destination)), FFolder(folder)
{
}

const platform::TDirectoryHandle* TInstallFolders::Holding(const std::string& target)
{
    return Reach(target, false);
}

const platform::TDirectoryHandle& TInstallFolders::Existing(const std::string& target)
{
    // With mustExist set, Reach throws where it would return null, so the dereference holds.
    return *Reach(target, true);
}

void TInstallFolders::Release() noexcept
{
    FHeld.reset();
    FHeldName.clear();
    FWay.Release();
}

const platform::TDirectoryHandle* TInstallFolders::Reach(const std::string& target, bool mustExist)
{
    const std::string folder = ParentOf(target);
    if (folder.empty())
        return &FFolder;
    if (FHeld && FHeldName == folder)
        return FHeld.get();
    // Cleared before anything below can throw, so a failed open never leaves an old handle
    // matching a later name.
    FHeld.reset();
    FHeldName.clear();
    // A name the install could not have made a target of is no name of its.
    zip::TExtractTarget way;
    try {
        way = zip::ResolveExtractTarget(FDestination, target, true);
    } catch (const platform::EError&) {
        throw EDamagedRecord();
    }
    try {
        FHeld = FWay.Open(way, target, false);
    } catch (const zip::EZipException& error) {
        // The install reached each of its folders this way: one that leads outside never
        // held anything of its.
        if (error.Message() == zip::TZipMessage::SZipEntryOutsideFolder)
            throw EDamagedRecord();
        // Null means absent only: a folder that exists but fails to open still raises its error,
        // even for Holding.
        if (mustExist || platform::PathExists(way.Folder()))
            throw;
        return nullptr;
    }
    FHeldName = folder;
    return FHeld.get();
}

} // namespace commands
