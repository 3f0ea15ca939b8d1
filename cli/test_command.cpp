// compactador-cli test ARCHIVE: decompresses every entry and checks its size and CRC-32
// against the central directory, writing nothing. One line per entry on stdout, each entry
// named as unpack writes it.
#include "cli/commands.h"
#include "cli/output_names.h"
#include "platform/errors.h"
#include "zip/archive/checked_copy.h"
#include "zip/archive/zip_file.h"
#include "platform/console.h"

#include <iostream>
#include <optional>

namespace cli {

namespace {

void TestEntry(zip::TZipFile& archive, int index, const std::string& name)
{
    zip::TZipHeader localHeader;
    const auto data = archive.Read(index, localHeader);
    zip::CopyCheckedEntryData(*data, nullptr, archive.FileInfo(index), name);
}

} // namespace

int RunTest(const TArguments& args)
{
    if (args.size() != 1)
        throw EUsageError("test takes one ARCHIVE");
    zip::TZipFile archive;
    archive.Open(args[0], zip::zmRead);
    const bool showProgress = platform::StandardErrorIsTerminal();
    const int count = archive.FileCount();
    std::optional<std::string> nameFailure;
    for (int index = 0; index < count; ++index) {
        const std::string name = ShownEntryName(archive, index, nameFailure);
        const std::string shown = EscapeForOutput(name);
        if (showProgress)
            std::cerr << "testing " << shown << "\r" << std::flush;
        try {
            TestEntry(archive, index, name);
        } catch (...) {
            std::cout << "FAILED\t" << shown << std::endl;
            throw;
        }
        std::cout << "OK\t" << shown << "\n";
    }
    if (showProgress)
        std::cerr << "\n";
    archive.Close();
    // Every entry is tested; a name that could not be told is reported after them.
    if (nameFailure)
        throw platform::EError(*nameFailure);
    std::cout << "No errors in " << count << " entries\n";
    return 0;
}

} // namespace cli
