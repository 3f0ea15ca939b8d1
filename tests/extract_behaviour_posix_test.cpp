// Extraction where POSIX hosts differ: permission bits of the files it replaces, and the
// names Windows keeps for its devices, which are ordinary names here.
#include "support/extraction_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;
namespace fs = std::filesystem;

TEST_F(ExtractionIntoDest, ReplacedFileKeepsItsPermissionBitsAndWhereAllowedItsOwner)
{
    const std::vector<TRawEntry> entries = {DeflatedEntry("bin/app", "program")};
    ExtractAll(entries);
    WriteFileText(Target("bin/app"), "an older program");
    fs::permissions(PathOf(Target("bin/app")), static_cast<fs::perms>(0750));
    // Only a privileged process may give a file away.
    const bool mayGiveAway = geteuid() == 0;
    if (mayGiveAway) {
        ASSERT_EQ(chown(Target("bin/app").c_str(), 4321, 4322), 0);
    }

    ExtractAll(entries);
    EXPECT_EQ(ReadFileText(Target("bin/app")), "program");
    EXPECT_EQ(fs::status(PathOf(Target("bin/app"))).permissions() & fs::perms::mask, static_cast<fs::perms>(0750));
    struct stat info {};
    ASSERT_EQ(stat(Target("bin/app").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, mayGiveAway ? 4321u : geteuid());
    EXPECT_EQ(info.st_gid, mayGiveAway ? 4322u : getegid());
}

TEST_F(ExtractionIntoDest, NamesWindowsKeepsForDevicesAreOrdinaryNamesHere)
{
    const std::vector<std::string> names = {"CON", "nul.txt", "sub/COM1.log", "Aux/lpt9", "prn .txt"};
    std::vector<TRawEntry> entries;
    for (const std::string& name : names)
        entries.push_back(StoredEntry(name, name));
    ExtractAll(entries);
    for (const std::string& name : names)
        EXPECT_EQ(ReadFileText(Target(name)), name);
}
