// The pack command: a new archive holding each source file under its file-name part, and
// each source folder as its tree (zip/archive/pack_items.h). The archive is written to a
// temporary file beside the destination and moved over it only once complete and closed.
// Any failure (a failing line, a full disk, a cancel) drops the temporary file, so the
// destination keeps exactly what it held, or stays absent.
#include "commands/archive_commands.h"

#include "commands/install_record.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "zip/archive/pack_items.h"
#include "zip/archive/replacement_file.h"
#include "zip/archive/zip_file.h"

#include <algorithm>
#include <optional>

namespace commands {

namespace {

// An empty path, a folder or an existing file that may not be replaced fails before any
// source is read; a missing folder fails when the temporary file is created beside it.
void RefuseUnusableDestination(const std::string& destination)
{
    if (destination.empty())
        throw platform::EFCreateError(platform::FileNotFoundFailure(destination));
    if (const int refusal = platform::ReplaceRefusal(destination))
        throw platform::EFCreateError(platform::TSystemFailure{destination, refusal});
}

void RefuseSourceThatIs(const platform::TFileIdentity& destination, const std::string& source)
{
    if (platform::FileIdentityOf(source) == destination)
        throw platform::EFOpenError(platform::TSystemFailure{source, 0, platform::TFailureReason::FileInUse});
}

// Every file a source line names; the destination is looked up once. Inside a folder's
// tree the destination is left out instead (TTreeLeftOut).
void RefuseDestinationAmongSources(const std::string& destination, const std::vector<zip::TPackItem>& items)
{
    const auto target = platform::FileIdentityOf(destination);
    if (!target)
        return;
    for (const zip::TPackItem& item : items)
        if (item.Kind == zip::TPackItem::TKind::File && item.EntryName.empty())
            RefuseSourceThatIs(*target, item.Path);
}

bool SameNameIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The names an install into a folder keeps for its record and for a record it set aside,
// in any case (so on every host): an install refuses an entry of either name.
bool IsInstallRecordName(const std::string& name)
{
    const std::string record = INSTALL_RECORD_NAME;
    return SameNameIgnoringAsciiCase(name, record) || SameNameIgnoringAsciiCase(name, record + ".rejected");
}

// What a folder's tree leaves out. The destination, reached by any name, and its temporary
// files: a folder packed into an archive inside it packs the same entries every time. At
// the top of the tree, an install's record and a record it set aside, which are no part of
// the installation the folder holds. Files that merely look like an install's temporary
// files (".name.tag.part", ".name.tag.old") are the operator's and are packed.
class TTreeLeftOut {
public:
    explicit TTreeLeftOut(const std::string& destination)
        : FDestination(platform::FileIdentityOf(destination)), FDestinationName(platform::ExtractFileName(destination)),
          FDestinationFolder(platform::FileIdentityOf(FolderOf(destination)))
    {
    }

    bool operator()(const platform::TFolderItem& item, const std::string& path, const std::string& folder,
                    bool topLevel) const
    {
        if (topLevel && IsInstallRecordName(item.Name))
            return true;
        if (item.Kind != platform::TFolderItemKind::Other)
            return false;
        if (FDestinationFolder && zip::IsTemporaryNameOf(item.Name, FDestinationName) &&
            platform::FileIdentityOf(folder) == FDestinationFolder)
            return true;
        return FDestination && platform::FileIdentityOf(path) == FDestination;
    }

private:
    static std::string FolderOf(const std::string& path)
    {
        const std::string folder = platform::ExtractFilePath(path);
        return folder.empty() ? std::string(".") : folder;
    }

    std::optional<platform::TFileIdentity> FDestination;
    std::string FDestinationName;
    std::optional<platform::TFileIdentity> FDestinationFolder;
};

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
    const std::vector<zip::TPackItem> items = zip::PackItemsOf(sources, TTreeLeftOut(destination));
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
