// compactador.exe: the window for packing files into a ZIP archive and unpacking the
// update archive.
#include "app/principal.h"
#include "app/win32/win32_view.h"
#include "platform/heap_tuning.h"
#include "zip/codecs/compression_registry.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    platform::ReturnLargeBlocksToTheSystem();
    // The engine's method registry exists before any window does.
    zip::InitializeCompressionHandlers();

    app::win32::TWin32View view(instance);
    app::TfrmCompactador frmCompactador(view);
    view.SetBehaviour(&frmCompactador);
    view.Show(showCommand);
    const int exitCode = view.RunMessageLoop();
    view.SetBehaviour(nullptr);
    return exitCode;
}
