// The pack command: a new archive holding each source file under its file-name part, and
// each source folder as its tree (zip/archive/pack_items.h). The archive is written to a
// temporary file beside the destination and moved over it only once complete and closed.
// Any failure (a failing line, a full disk, a cancel) drops the temporary file, so the
// destination keeps exactly what it held, or stays absent.
#include "commands/archive_commands.h"

#include "commands/pack_tree_filter.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "zip/archive/pack_items.h"
#include "zip/archive/replacement_file.h"
#include "zip/archive/zip_file.h"

namespace commands {

namespace {

// An empty path, a folder or an existing file that may not be replaced fails before any
// source is read; a missing folder fails when the temporary file is created beside it.
void RefuseUnusableDestination(const std::string& destination)
{
    if (destination.empty())
        throw platform::EFCreateError(platform::FileNotFoundFailure(destination));
    if (const int refusal = platform::ReplaceRefusal(destination))
        throw platform::EFCreateError(destination, refusal);
}

void RefuseSourceThatIs(const platform::TFileIdentity& destination, const std::string& source)
{
    if (platform::FileIdentityOf(source) == destination)
        throw platform::EFOpenError(platform::TSystemFailure{source, 0, platform::TFailureReason::FileInUse});
}

// Every file a source line names; the destination is looked up once. Inside a folder's
// tree the destination is left out instead (commands/pack_tree_filter.h).
void RefuseDestinationAmongSources(const std::string& destination, const std::vector<zip::TPackItem>& items)
{
    const auto target = platform::FileIdentityOf(destination);
    if (!target)
        return;
    for (const zip::TPackItem& item : items)
        if (item.Kind == zip::TPackItem::TKind::File && item.EntryName.empty())
            RefuseSourceThatIs(*target, item.Path);
}

// Closes the archive (central directory and end record) and moves it into place, its data
// and then its new name forced to the disk.
void FinishAndReplace(zip::TZipFile& archive, zip::TReplacementFile& output)
{
    archive.Close();
    output.FlushToDisk();
    output.ReplaceTarget();
    output.FlushFolder();
}

} // namespace

void RefuseDestinationAsSource(const std::string& destination, const std::string& source)
{
    if (const auto target = platform::FileIdentityOf(destination))
        RefuseSourceThatIs(*target, source);
}

void PackFiles(const std::string& destination, const std::vector<std::string>& sources,
               zip::TZipCompression method, zip::TZipProgressEvent onProgress)
{
    RefuseUnusableDestination(destination);
    // The folders are walked before the temporary file is made; a tree leaves out the
    // destination and its temporary files (those of other runs) in any case.
    const std::vector<zip::TPackItem> items = zip::PackItemsOf(sources, TreeFilterFor(destination));
    RefuseDestinationAmongSources(destination, items);
    zip::TReplacementFile output(destination);
    zip::TZipFile archive;
    archive.SetOnProgress(std::move(onProgress));
    archive.Open(output.Stream(), zip::zmWrite);
    // A failure leaves through here: destroying the archive object and then the output
    // removes the unfinished temporary file without touching the destination.
    archive.AddFiles(items, method);
    FinishAndReplace(archive, output);
}

} // namespace commands
