// compactador-cli unpack [ARCHIVE FOLDER]: every entry extracted under FOLDER; without
// arguments, the fixed update archive into the fixed extraction folder.
#include "app/archive_commands.h"
#include "cli/commands.h"

namespace cli {

int RunUnpack(const TArguments& args)
{
    if (args.empty())
        app::UnpackArchive();
    else if (args.size() == 2)
        app::UnpackArchive(args[0], args[1]);
    else
        throw EUsageError("unpack takes ARCHIVE and FOLDER, or nothing");
    return 0;
}

} // namespace cli
