// The application title: the caption of the program's message boxes.
#pragma once

#include <QString>

namespace app {

// The title made from an executable's path: its file name without the folder, cut at the
// first ".", with the first character kept and every later one in lower case.
QString ApplicationTitleOf(const QString& executablePath);

// The title of this process, made from its own executable.
QString ApplicationTitle();

} // namespace app
