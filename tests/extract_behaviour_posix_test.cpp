// Extraction where POSIX hosts differ: permission bits of the files it replaces.
#include "support/extraction_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;
namespace fs = std::filesystem;

TEST_F(ExtractionIntoDest, ReplacedFileKeepsItsPermissionBits)
{
    const std::vector<TRawEntry> entries = {DeflatedEntry("bin/app", "program")};
    ExtractAll(entries);
    WriteFileText(Target("bin/app"), "an older program");
    fs::permissions(PathOf(Target("bin/app")), static_cast<fs::perms>(0750));

    ExtractAll(entries);
    EXPECT_EQ(ReadFileText(Target("bin/app")), "program");
    EXPECT_EQ(fs::status(PathOf(Target("bin/app"))).permissions() & fs::perms::mask, static_cast<fs::perms>(0750));
}
