// compactador-cli test: not available yet.
#include "cli/commands.h"

namespace cli {

int RunTest(const TArguments&)
{
    throw EUsageError("the test command is not available yet");
}

} // namespace cli
