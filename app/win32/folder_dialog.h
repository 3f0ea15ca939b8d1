// The folder chooser: our own small modal dialog in the classic style, a folder box
// above the folder tree. Picking a folder in the tree puts its path in the box (no
// trailing separator but for a drive's root); the operator may also type a path there.
// The box's text is the result.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace app::win32 {

// Says whether the folder in the box may be chosen; it may ask the operator first. When it
// says no, the chooser stays open.
using TFolderAcceptance = std::function<bool(const std::string& folder)>;

// Shows the chooser with startFolder selected in the tree; the chosen folder, or nothing
// when the operator cancels.
std::optional<std::string> PickFolder(HWND owner, const std::string& startFolder, TFolderAcceptance acceptable);

} // namespace app::win32
