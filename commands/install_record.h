// The record an install keeps in its destination folder while it stages files and moves
// them into place, so that the next install into that folder can finish or undo one that
// was killed. Its lines are in install_record_format.h; how each step is ordered against
// the changes in the folder, and what a recovery makes of each state, is written down in
// install_crash_model.md.
//
// The record is named INSTALL_RECORD_NAME in the destination folder. The install holds it
// (platform::TDirectoryHandle::HoldFile) from its start to its end, when the record is
// removed: a record found held belongs to a running install, one found free was abandoned.
// Each install writes a record of its own: one found there is read, never written into,
// but for the lines that end the install it tells of; the new one is a new file.
//
// A line that notes a step already taken ("staged") is held back and written with the
// next line, which comes before the next change in the folder: a kill in between leaves
// the record one step behind, which a recovery tells by the file's own name. The lines of
// the moves are made room for when the moves begin, so that a full disk cannot stop them,
// and every line that announces moves reaches the disk before they are made.
#pragma once

#include "commands/install_steps.h"
#include "platform/directory_handle.h"
#include "platform/file_stream.h"

#include <memory>
#include <string>
#include <vector>

namespace commands {

inline constexpr const char* INSTALL_RECORD_NAME = ".compactador-install";
// Where a record that cannot be trusted is set aside (an older one is replaced).
inline constexpr const char* REJECTED_RECORD_NAME = ".compactador-install.rejected";

class TInstallRecord {
public:
    // Holds the record in folder (path: the destination, for messages), made when
    // missing; waits while a running install holds it.
    TInstallRecord(const platform::TDirectoryHandle& folder, std::string path);

    // The steps of the abandoned install the record tells of (Empty() for none). A record
    // that cannot be trusted (not one an install wrote, or reached through another name
    // too) is set aside as REJECTED_RECORD_NAME and EInstallError raised: nothing else is
    // changed.
    TInstallSteps Read();
    // Sets the record aside as REJECTED_RECORD_NAME and raises the EInstallError that says
    // so: for a record that reads well but names what no install made.
    [[noreturn]] void SetAside();
    // Starts a new record for this install, as a new file in place of the one read.
    void Begin(const std::string& token);

    // The last made folders of way are about to be made.
    void Folders(const std::string& way, std::size_t made);
    void Stage(std::size_t number, const std::string& target);
    void Staged(std::size_t number, const platform::TFileMark& mark);
    // Every file is staged and on the disk; also makes room for the moving lines of files
    // and the last line, and forces the record to the disk.
    void Placing(const std::vector<TInstalledFile>& files);
    // The moving lines of files, in one write, forced to the disk.
    void Moving(const std::vector<const TInstalledFile*>& files);
    void Undoing();
    void Complete();

    // Removes the record while still held: the install is complete or undone.
    void Remove();

private:
    // Writes the lines held back, then line; with flush, forced to the disk.
    void Append(const std::string& line, bool flush = false);

    const platform::TDirectoryHandle& FFolder;
    std::string FPath;
    std::unique_ptr<platform::TFileStream> FFile;
    std::string FHeldBack;
};

} // namespace commands
