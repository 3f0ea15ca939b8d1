// The window's images, compiled into the program as Qt resources.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace app {

// The 16 x 16 folder shown on both image buttons.
QPixmap FolderImage();

// The program's icon (window caption and task bar), in every size it is drawn at.
QIcon ProgramIcon();

} // namespace app
