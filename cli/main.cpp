// compactador-cli: the archive engine for scripts, tests and benchmarks.
#include "cli/cancel_requests.h"
#include "cli/commands.h"
#include "cli/output_names.h"
#include "cli/usage.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/heap_tuning.h"
#include "zip/codecs/compression_registry.h"

#include <exception>
#include <iostream>
#include <map>

namespace {

using TCommand = int (*)(const cli::TArguments&);

const std::map<std::string, TCommand> COMMANDS = {
    {"list", cli::RunList},
    {"pack", cli::RunPack},
    {"unpack", cli::RunUnpack},
    {"test", cli::RunTest},
};

int Dispatch(const cli::TArguments& arguments)
{
    if (arguments.empty())
        throw cli::EUsageError("no command");
    const std::string& name = arguments.front();
    if (name == "--help" || name == "-h") {
        std::cout << cli::USAGE;
        return 0;
    }
    if (name == "--version") {
        std::cout << "compactador-cli " << COMPACTADOR_VERSION << "\n";
        return 0;
    }
    const auto command = COMMANDS.find(name);
    if (command == COMMANDS.end())
        throw cli::EUsageError("unknown command: " + name);
    return command->second(cli::TArguments(arguments.begin() + 1, arguments.end()));
}

} // namespace

int main(int argc, char** argv)
{
    platform::ReturnLargeBlocksToTheSystem();
    zip::InitializeCompressionHandlers();
    platform::PrepareStandardStreams();
    try {
        const int exitCode = Dispatch(platform::ProgramArguments(argc, argv));
        // Output that cannot be written is a failure, not a success that printed nothing.
        platform::FinishStandardOutput();
        return exitCode;
    } catch (const platform::EAbort& error) {
        // Stopped by Ctrl-C or SIGTERM before anything was changed (cli/cancel_requests.h).
        std::cerr << "compactador-cli: " << error.what() << "\n";
        return cli::CancelledExitCode();
    } catch (const cli::EUsageError& error) {
        std::cerr << "compactador-cli: " << error.what() << "\n" << cli::USAGE;
        return 2;
    } catch (const std::exception& error) {
        // Messages may quote names taken from an archive.
        std::cerr << "compactador-cli: " << cli::EscapeForOutput(error.what(), cli::TBackslash::Kept) << "\n";
        return 1;
    }
}
