// compactador-cli pack: not available yet.
#include "cli/commands.h"

namespace cli {

int RunPack(const TArguments&)
{
    throw EUsageError("the pack command is not available yet");
}

} // namespace cli
