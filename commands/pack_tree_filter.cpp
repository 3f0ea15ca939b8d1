#include "commands/pack_tree_filter.h"

#include "commands/install_record.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text_case.h"
#include "zip/archive/replacement_file.h"

#include <optional>

namespace commands {

namespace {

// The install takes both names for its own in any case, so on every host, and refuses an
// entry of either name.
bool IsInstallRecordName(const std::string& name)
{
    return platform::SameTextIgnoringAsciiCase(name, INSTALL_RECORD_NAME) ||
           platform::SameTextIgnoringAsciiCase(name, REJECTED_RECORD_NAME);
}

std::string FolderOf(const std::string& path)
{
    const std::string folder = platform::ExtractFilePath(path);
    return folder.empty() ? std::string(".") : folder;
}

// The destination and its folder are looked up once, when the filter is made; a file of
// the tree only when its name could be the destination's temporary file, or to tell
// whether it is the destination.
class TTreeLeftOut {
public:
    explicit TTreeLeftOut(const std::string& destination)
        : FDestination(platform::FileIdentityOf(destination)), FDestinationName(platform::ExtractFileName(destination)),
          FDestinationFolder(destination.empty() ? std::nullopt : platform::FileIdentityOf(FolderOf(destination)))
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
    std::optional<platform::TFileIdentity> FDestination;
    std::string FDestinationName;
    std::optional<platform::TFileIdentity> FDestinationFolder;
};

} // namespace

zip::TTreeFilter TreeFilterFor(const std::string& destination)
{
    return TTreeLeftOut(destination);
}

} // namespace commands
