// The image buttons beside the list and the destination: pressed by the mouse like any
// button, but never taking the keyboard focus from the control that has it.
#pragma once

#include <windows.h>

namespace app::win32 {

void MakeFocusless(HWND button);

} // namespace app::win32
