// The subcommands of compactador-cli. Each takes the arguments after its own name and
// returns the exit code; engine and file errors propagate as exceptions.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

using TArguments = std::vector<std::string>;

// Wrong usage: main prints the usage on stderr and exits 2.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int RunList(const TArguments& args);
int RunPack(const TArguments& args);
int RunUnpack(const TArguments& args);
int RunTest(const TArguments& args);

} // namespace cli
