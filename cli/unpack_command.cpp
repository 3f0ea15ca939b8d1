// compactador-cli unpack: not available yet.
#include "cli/commands.h"

namespace cli {

int RunUnpack(const TArguments&)
{
    throw EUsageError("the unpack command is not available yet");
}

} // namespace cli
