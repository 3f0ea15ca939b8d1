// Adding files where POSIX hosts differ: MS-DOS bits derived from permission bits and dot
// names, and file names Windows cannot hold.
#include "platform/memory_stream.h"
#include "support/test_support.h"
#include "zip/archive/zip_file.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST(AddFilesOnPosix, DotNamesBecomeHiddenAndUnwritableFilesReadOnly)
{
    // The expected values add up MS-DOS bits: 0x20 archive, 0x02 hidden for a leading dot, 0x01
    // read-only. So ".locked" gives 0x20 + 0x02 + 0x01 = 0x23.
    const struct {
        const char* Name;
        bool ReadOnly;
        std::uint32_t Expected;
    } cases[] = {{"plain.txt", false, 0x20}, {".hidden", false, 0x22}, {".locked", true, 0x23}};
    const TTempDir dir;
    platform::TMemoryStream archive;
    {
        zip::TZipFile zip;
        zip.Open(archive, zip::zmWrite);
        for (const auto& c : cases) {
            // The file is written first and locked afterwards, since a read-only file could not be
            // filled.
            WriteFileText(dir / c.Name, "attributes");
            if (c.ReadOnly)
                MakeReadOnly(dir / c.Name);
            zip.Add(dir / c.Name);
        }
        zip.Close();
    }
    zip::TZipFile zip;
    archive.SetPosition(0);
    zip.Open(archive, zip::zmRead);
    // The loop below indexes both lists in the order of adding, so a wrong count must stop the
    // test here.
    ASSERT_EQ(zip.FileCount(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(zip.FileInfos()[i].ExternalAttributes, cases[i].Expected) << cases[i].Name;
}

TEST(AddFilesOnPosix, FileWhoseNameWindowsCannotHoldIsRefusedAndTheArchiveKept)
{
    const TTempDir dir;
    WriteFileText(dir / "a|b.txt", "pipe");
    platform::TMemoryStream archive;
    zip::TZipFile zip;
    zip.Open(archive, zip::zmWrite);
    zip.Add(BytesOf("earlier"), "earlier.txt");
    EXPECT_EQ(ErrorOf([&] { zip.Add(dir / "a|b.txt"); }), "Invalid characters in path: \"" + (dir / "a|b.txt") + "\"");
    // The count is still 1: the refused file left no record beside "earlier.txt".
    EXPECT_EQ(zip.FileCount(), 1);
}
