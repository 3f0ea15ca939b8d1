// compactador: the window for packing files into a ZIP archive and unpacking the update archive.
#include "app/qt/qt_window.h"
#include "app/qt/window_images.h"
#include "platform/heap_tuning.h"
#include "zip/codecs/compression_registry.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::ReturnLargeBlocksToTheSystem();
    // The engine's method registry exists before any window does.
    zip::InitializeCompressionHandlers();

    QApplication application(argc, argv);
    QApplication::setWindowIcon(app::ProgramIcon());

    app::TQtWindow frmCompactador;
    frmCompactador.show();
    return QApplication::exec();
}
