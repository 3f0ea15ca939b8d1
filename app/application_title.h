// The application title: the caption of the program's message boxes.
#pragma once

#include <string>

namespace app {

// The title made from an executable's path: its file name without the folder, cut at the
// first ".", with the first character kept and every later one in lower case.
std::string ApplicationTitleOf(const std::string& executablePath);

// The title of this process, made from its own executable.
std::string ApplicationTitle();

} // namespace app
