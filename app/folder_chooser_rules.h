// The folder chooser's rules, whatever toolkit draws it: when OK may close it, and the
// creation of a chosen folder that does not exist yet.
#pragma once

#include <functional>
#include <string>

namespace app {

// Options of the chooser, combined with "|".
enum TSelectDirOpt : unsigned {
    sdAllowCreate = 1u << 0,   // a folder that does not exist may be chosen
    sdPerformCreate = 1u << 1, // a chosen folder that does not exist is created, with its parents
    sdPrompt = 1u << 2,        // ask before choosing a folder that does not exist
};
using TSelectDirOpts = unsigned;

// Both of the window's pickers let the operator name a new folder and create it.
inline constexpr TSelectDirOpts PICKER_OPTIONS = sdAllowCreate | sdPerformCreate | sdPrompt;

inline constexpr const char* SConfirmCreateDir = "The specified directory does not exist. Create it?";
inline constexpr const char* SCannotCreateDir = "Unable to create directory \"%s\". %s";

// OK pressed with folder in the folder box: true when the chooser may close. An empty box
// is refused; a folder that does not exist is refused without sdAllowCreate, and with
// sdPrompt only chosen when askYesNo(SConfirmCreateDir) says yes.
bool FolderChooserAcceptsOk(const std::string& folder, TSelectDirOpts options,
                            const std::function<bool(const std::string& question)>& askYesNo);

// After the chooser closed on folder: with sdPerformCreate a folder that does not exist
// is created with every missing parent; failing that raises EOSError with SCannotCreateDir.
void CreateChosenFolder(const std::string& folder, TSelectDirOpts options);

} // namespace app
