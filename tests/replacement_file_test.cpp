// Files written beside their target and moved over it: each temporary file belongs to its
// writer from creation to rename, and only a leftover that nobody holds is taken over.
#include "platform/paths.h"
#include "support/extraction_fixture.h"
#include "support/pack_fixture.h"
#include "support/raw_archive.h"
#include "support/test_support.h"
#include "zip/archive/replacement_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

class ReplacementFile : public ::testing::Test {
protected:
    std::string Target() const { return FTemp / "out.bin"; }
    std::vector<std::string> Names() const { return FolderNames(Utf8Of(FTemp.Path())); }

    // The first temporary name of the target, which a killed run leaves behind.
    std::string FirstTemporaryName() const
    {
        char tag[9];
        std::snprintf(tag, sizeof tag, "%08lx", static_cast<unsigned long>(Crc32Of(BytesOf("out.bin"))));
        return ".out.bin." + std::string(tag) + ".part";
    }

    static void Write(zip::TReplacementFile& file, const std::string& text)
    {
        file.Stream().WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    }

    TTempDir FTemp;
};

TEST_F(ReplacementFile, TwoWritersOfOneTargetEachPutTheirOwnFileInPlace)
{
    zip::TReplacementFile first(Target());
    zip::TReplacementFile second(Target());
    Write(first, "first");
    Write(second, "second, longer");
    const std::vector<std::string> whileWriting = Names();
    ASSERT_EQ(whileWriting.size(), 2u);
    EXPECT_NE(whileWriting[0], whileWriting[1]);

    first.ReplaceTarget();
    EXPECT_EQ(ReadFileText(Target()), "first");
    EXPECT_EQ(Names().size(), 2u);
    second.ReplaceTarget();
    EXPECT_EQ(ReadFileText(Target()), "second, longer");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
}

TEST_F(ReplacementFile, DroppedWriterRemovesOnlyItsOwnFile)
{
    zip::TReplacementFile kept(Target());
    Write(kept, "kept");
    for (int round = 0; round < 3; ++round) {
        zip::TReplacementFile dropped(Target());
        Write(dropped, "dropped");
    }
    EXPECT_EQ(Names().size(), 1u);
    kept.ReplaceTarget();
    EXPECT_EQ(ReadFileText(Target()), "kept");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
}

// A leftover of a killed run, also one made read-only (extraction sets the attributes
// before the rename), is removed by the next run for the same target.
TEST_F(ReplacementFile, LeftoverOfAKilledRunIsTakenOver)
{
    for (const bool readOnly : {false, true}) {
        const std::string leftover = FTemp / FirstTemporaryName();
        WriteFileText(leftover, "unfinished");
        if (readOnly)
            MakeReadOnly(leftover);
        zip::TReplacementFile file(Target());
        Write(file, "whole");
        EXPECT_EQ(PartFilesBelow(FTemp.Path()).size(), 1u) << "read-only: " << readOnly;
        file.ReplaceTarget();
        EXPECT_EQ(ReadFileText(Target()), "whole");
        EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"}) << "read-only: " << readOnly;
    }
}

// The mark read through the folder is the file's own, as its handle and its name give it:
// an install compares the two to know its staged files.
TEST_F(ReplacementFile, MarkReadThroughTheFolderIsTheFilesOwn)
{
    zip::TReplacementFile file(Target());
    Write(file, "twelve bytes");
    const platform::TFileMark mark = file.Mark();
    EXPECT_EQ(mark.Size, 12);
    EXPECT_EQ(mark.Links, 1u);
    EXPECT_EQ(mark, platform::MarkOf(file.Stream()));
    const std::string name = file.Keep();
    const std::optional<platform::TFileMark> named =
        platform::TDirectoryHandle::Open(Utf8Of(FTemp.Path()), false).MarkOf(name);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(*named, mark);
    EXPECT_EQ(named->Links, mark.Links);
}

} // namespace
