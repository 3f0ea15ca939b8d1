#include "app/qt/window_images.h"

#include <QString>

// The resources live in a static library, so they are registered explicitly before their
// first use; registering twice is harmless.
static void RegisterWindowImages()
{
    Q_INIT_RESOURCE(window_images);
}

namespace app {

QPixmap FolderImage()
{
    RegisterWindowImages();
    return QPixmap(QStringLiteral(":/images/folder-16.png"));
}

QIcon ProgramIcon()
{
    RegisterWindowImages();
    QIcon icon;
    for (const int size : {32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/images/compactador-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace app
