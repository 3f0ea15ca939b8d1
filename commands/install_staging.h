// Staging, the first half of an install: each entry, in directory order, is decoded,
// checked and written to a closed file beside its target under the install's own name
// (install_names.h), its time and attributes restored there (zip::TZipFile::ExtractBeside);
// missing folders are made on the way. Nothing in the folder that was there before changes.
//
// A target that may not be replaced is refused as extraction refuses it, also when it is
// an earlier entry of the same name that will be in place by then; a folder of the way that
// an earlier entry will put a file in place of is refused as a file on the way would be. A
// later entry of a name staged before takes its place. Each step is noted in the record
// before it is taken, and each staged file with its mark once it is complete.
#pragma once

#include "commands/install_names.h"
#include "commands/install_record.h"
#include "commands/install_steps.h"
#include "zip/archive/target_folder_way.h"
#include "zip/archive/zip_file.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace commands {

class TInstallStaging {
public:
    // destination: absolute. steps receives what is staged.
    TInstallStaging(std::string destination, TInstallRecord& record, const TInstallNames& names,
                    TInstallSteps& steps);

    // Stages entry index of archive (open for reading).
    void Stage(zip::TZipFile& archive, int index);
    // Lets go of the folder held for the next entry.
    void Release() noexcept;
    // Told before the first entry: the destination held nothing but the install's record
    // when the install began, so its targets need no look, as in a folder the install made.
    void DestinationIsEmpty() { FEmptyFolders.insert(""); }

private:
    zip::TZipFile::TTargetFolder OpenFolder(const zip::TExtractTarget& target, const std::string& entryName);
    void ReachFolder(const zip::TExtractTarget& target, const std::string& entryName);
    void RefuseFileOnTheWay(const zip::TExtractTarget& target, const std::string& entryName) const;
    void NoteMissingFolders(const zip::TExtractTarget& target);
    // Looks at the target: into folder, whether nothing is there (for a target staged
    // before, whether nothing was when it was first staged), and what its new file takes
    // over from the file there.
    void CheckTarget(const zip::TExtractTarget& target, zip::TZipFile::TTargetFolder& folder);
    void Keep(zip::TZipFile& archive, int index, zip::TZipFile::TExtractedBeside& written);

    std::string FDestination;
    TInstallRecord& FRecord;
    const TInstallNames& FNames;
    TInstallSteps& FSteps;
    // Each staged target's place in FSteps.Files, by its name as the host tells names
    // apart (platform::HostNameKey).
    std::unordered_map<std::string, std::size_t> FStaged;
    // The folders that hold nothing but what the install stages, by their names below the
    // destination ("" for the destination itself): those it made, and the destination when
    // it was empty. Their targets need no look.
    std::unordered_set<std::string> FEmptyFolders;
    // The folder of the entry staged last, by its names below the destination, and the
    // folders of its way.
    std::string FFolderName;
    std::shared_ptr<const platform::TDirectoryHandle> FFolder;
    zip::TTargetFolderWay FWay;
};

} // namespace commands
