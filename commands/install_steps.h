// What an install has done so far, as its record (install_record.h) tells it: the folders
// it made, the files it staged and how far each got towards its place.
#pragma once

#include "platform/file_mark.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace commands {

// Follows the moves into place of an install: the path of the target just done and how
// many of count steps are done. Each file is two steps: its move (or swap) into place,
// then the removal of the old file it replaced (a step even when there was none).
using TPlacingEvent = std::function<void(const std::string& path, std::size_t done, std::size_t count)>;

// A temporary file the install began for a target; numbered by its place in
// TInstallSteps::Begun, which names it (install_names.h).
struct TBegunFile {
    std::string Target;                    // below the destination, '/' between folders
    std::optional<platform::TFileMark> Staged; // once it is complete and closed
    // Known while staging only: nothing was at the target when it was looked at.
    bool TargetMissing = false;
};

// One target the install puts in place: the last file staged for it.
struct TInstalledFile {
    std::string Target;
    std::size_t Number = 0;           // of its staged file
    platform::TFileMark Staged;       // the staged file
    bool Moving = false;              // its moves may have begun
    std::optional<platform::TFileMark> Old; // once moving: the old file that goes aside
    // Known to the process that moved it only: the old file went aside by swapping names
    // with the staged file, and waits under the staged name rather than the aside name.
    bool OldAtStagedName = false;
    // Known while staging only: nothing was there when it was staged, so it is moved in
    // without a look first; and why, once in place, it could not be replaced (its
    // attributes), or 0.
    bool WasNew = false;
    int Refusal = 0;
};

enum class TInstallPhase {
    Staging,  // files are staged; nothing in the folder has changed
    Placing,  // every file is staged; the moves into place began
    Undoing,  // the moves are being undone
    Complete, // every file is in place; the old files are being removed
};

struct TInstallSteps {
    std::string Token;
    std::vector<std::string> CreatedFolders; // in the order they were made
    std::vector<TBegunFile> Begun;
    std::vector<TInstalledFile> Files; // in the order of their first staging
    TInstallPhase Phase = TInstallPhase::Staging;

    bool Empty() const { return Token.empty(); }
};

} // namespace commands
