// Panel1's window class: a raised panel in the button-face colour with its caption
// centred, carrying the window's controls and handing their notifications to its parent.
#pragma once

#include <windows.h>

namespace app::win32 {

void RegisterPanelClass(HINSTANCE instance);

} // namespace app::win32
