/*
 * Reads the variable once in a process into a step and a count, then counts the calls that match
 * the step and kills the process at the one that reaches the count.
 */
#include "commands/install_test_hook.h"

#ifdef COMPACTADOR_TEST_HOOKS

#include "platform/process_kill.h"

#include <cstdlib>
#include <string>

namespace commands {

namespace {

constexpr const char* VARIABLE = "COMPACTADOR_TEST_KILL_INSTALL";
constexpr const char* ANY_STEP = "any";

struct TKillPoint {
    std::string Step;
    long Count = 0;
};

TKillPoint KillPointFromEnvironment()
{
    const char* value = std::getenv(VARIABLE);
    if (value == nullptr)
        return {};
    const std::string text = value;
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return {};
    return {text.substr(0, colon), std::strtol(text.c_str() + colon + 1, nullptr, 10)};
}

} // namespace

void KillInstallHereForTests(const char* step)
{
    static const TKillPoint point = KillPointFromEnvironment();
    static long reached = 0;
    // Only matching steps are counted, as ++reached comes last: "move:3" kills at the third move.
    // Without a usable number Count is 0, and no call kills.
    if (point.Count > 0 && (point.Step == step || point.Step == ANY_STEP) && ++reached == point.Count)
        platform::KillThisProcess();
}

} // namespace commands

#endif
