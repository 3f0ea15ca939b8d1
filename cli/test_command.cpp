// compactador-cli test ARCHIVE: decompresses every entry and checks its size and CRC-32
// against the central directory, writing nothing. One line per entry on stdout.
#include "cli/commands.h"
#include "zip/checked_copy.h"
#include "zip/zip_file.h"

#include <iostream>
#include <unistd.h>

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
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    const std::vector<std::string> names = archive.FileNames();
    for (int index = 0; index < static_cast<int>(names.size()); ++index) {
        if (showProgress)
            std::cerr << "testing " << names[index] << "\r" << std::flush;
        try {
            TestEntry(archive, index, names[index]);
        } catch (...) {
            std::cout << "FAILED\t" << names[index] << std::endl;
            throw;
        }
        std::cout << "OK\t" << names[index] << "\n";
    }
    if (showProgress)
        std::cerr << "\n";
    std::cout << "No errors in " << names.size() << " entries\n";
    archive.Close();
    return 0;
}

} // namespace cli
