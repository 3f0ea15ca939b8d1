// The system's open-file dialog as "Selecionar Arquivos" shows it: several files at once,
// resizable, no read-only box, no filter, title or starting folder; it may leave the
// process in the folder it ended in.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace app::win32 {

// The full path of every selected file in the order the dialog returns them; nothing
// when the operator cancels.
std::optional<std::vector<std::string>> PickFiles(HWND owner);

} // namespace app::win32
