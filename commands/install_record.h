// The record an install keeps in its destination folder while it stages files and moves
// them into place, so that the next install into that folder can finish or undo one that
// was killed.
//
// It is a text file named INSTALL_RECORD_NAME in the destination folder, one line per step,
// appended as the step is taken (without forcing it to the disk: it must survive a killed
// process, not a power loss). A line that notes a step already taken ("staged", "placed")
// is written with the next line, which comes before any further change in the folder: a
// kill in between leaves the record one step behind, which recovery tells from what is
// there, as it does for a kill between the step and its line. Names are paths below the
// destination with '/' between folders; entry names cannot hold a TAB or a line break, so
// these separate the fields:
//   compactador-install 1            the first line
//   folder  <folder>                 a folder about to be created
//   stage   <target>                 a temporary file for target about to be created
//   staged  <target> <temp> <aside>  target's file is complete and closed, as temp beside
//                                    it; an old target will be moved aside to aside
//   placing                          every file is staged; the moves begin
//   moving  <target> [old [aside]]   target's new file is about to be moved in, after its
//                                    old file (when "old" says there is one) is moved aside,
//                                    to aside when it is given
//   placed  <target>                 target's new file is in place
//   undone  <target>                 target's old file is back, the new one beside it
// The lines of the moves are made room for when the moves begin, so that a full disk
// cannot stop them.
// The install holds the record (platform::TDirectoryHandle::HoldFile) from its start to its
// end, when the record is removed: a record found held belongs to a running install, one
// found free was abandoned.
#pragma once

#include "platform/directory_handle.h"
#include "platform/file_stream.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace commands {

inline constexpr const char* INSTALL_RECORD_NAME = ".compactador-install";

// One file an install puts in place, and how far it got.
struct TInstalledFile {
    std::string Target;    // below the destination
    std::string Temporary; // the staged file, beside the target
    std::string Aside;     // where an old target goes, beside it
    bool Moving = false;   // its moves began
    bool HasOld = false;   // with an old file to move aside, or moved aside
    bool Placed = false;   // the new file is in place
    // Nothing was there when it was staged: its aside name was not looked at, and it is
    // moved in without a look unless something took its name since; known while staging
    // only.
    bool WasNew = false;
    // Why the staged file, once in place, could not be replaced (its attributes), or 0;
    // known while staging only.
    int Refusal = 0;
};

// What a record says.
struct TInstallSteps {
    std::vector<std::string> CreatedFolders; // in the order they were made
    std::vector<std::string> StagingTargets; // whose temporary file may have been begun
    std::vector<TInstalledFile> Files;       // staged completely; a target staged again keeps its place
    bool Placing = false;
};

class TInstallRecord {
public:
    // Holds the record in folder, made when missing; waits while a running install holds it.
    explicit TInstallRecord(const platform::TDirectoryHandle& folder);

    // What the record holds now: the steps of an abandoned install (none for a new record).
    TInstallSteps Read();
    // Starts the record afresh, for this install.
    void Begin();

    void Folder(const std::string& folder);
    void Stage(const std::string& target);
    void Staged(const TInstalledFile& file);
    // Also makes room for the moving and placed lines of files.
    void Placing(const std::vector<TInstalledFile>& files);
    // aside: given when it differs from the staged line's.
    void Moving(const std::string& target, bool hasOld, const std::string& aside = "");
    // The moving lines of several targets (each with whether it has an old file), in one
    // write.
    void Moving(const std::vector<std::pair<std::string, bool>>& moves);
    void Placed(const std::string& target);
    void Undone(const std::string& target);

    // Removes the record while still held: the install is complete or undone.
    void Remove();

private:
    // Writes the lines held back, then line.
    void Append(const std::string& line);
    // Holds back a line noting a step already taken.
    void AppendLater(const std::string& line);

    const platform::TDirectoryHandle& FFolder;
    std::unique_ptr<platform::TFileStream> FFile;
    std::string FHeldBack;
};

} // namespace commands
