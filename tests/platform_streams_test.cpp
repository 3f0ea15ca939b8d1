// File and memory streams: open modes, sharing, copying and truncation, and the path
// checks, as every host has them.
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::TTempDir;

using testing_support::ErrorOf;

namespace {

// A stream that hands out at most a few bytes per call, like a pipe.
class TTrickleStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        return TMemoryStream::Read(buffer, std::min<std::int64_t>(count, 3));
    }
};

} // namespace

TEST(FileStream, CreateReplacesAndTruncates)
{
    TTempDir dir;
    const std::string path = dir / "a.bin";
    testing_support::WriteFileText(path, "old contents that are long");
    {
        TFileStream stream(path, TFileOpenMode::fmCreate);
        EXPECT_EQ(stream.Size(), 0);
        stream.WriteBuffer("new", 3);
    }
    EXPECT_EQ(testing_support::ReadFileText(path), "new");
}

TEST(FileStream, WritersExcludeEachOtherAndReaders)
{
    TTempDir dir;
    const std::string path = dir / "shared.bin";
    TFileStream writer(path, TFileOpenMode::fmCreate);
    EXPECT_THROW(TFileStream(path, TFileOpenMode::fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(path, TFileOpenMode::fmOpenReadWrite), EFOpenError);
}

TEST(FileStream, ReadersShare)
{
    TTempDir dir;
    const std::string path = dir / "shared.bin";
    testing_support::WriteFileText(path, "x");
    TFileStream first(path, TFileOpenMode::fmOpenRead);
    EXPECT_NO_THROW(TFileStream(path, TFileOpenMode::fmOpenRead));
    EXPECT_THROW(TFileStream(path, TFileOpenMode::fmCreate), EFCreateError);
}

TEST(FileStream, SetSizeTruncates)
{
    TTempDir dir;
    const std::string path = dir / "t.bin";
    TFileStream stream(path, TFileOpenMode::fmCreate);
    stream.WriteBuffer("0123456789", 10);
    stream.SetSize(4);
    EXPECT_EQ(stream.Size(), 4);
}

TEST(Streams, ReadBufferContinuesPartialReadsAndFailsAtTheEnd)
{
    TTrickleStream source(TBytes{1, 2, 3, 4, 5, 6, 7});
    std::uint8_t buffer[7] = {};
    source.ReadBuffer(buffer, 7);
    EXPECT_EQ(buffer[6], 7);
    EXPECT_EQ(ErrorOf([&] { source.ReadBuffer(buffer, 1); }), "Stream read error");
}

TEST(Streams, CopyFromCopiesExactlyTheCountAcrossBlocks)
{
    TBytes data(static_cast<std::size_t>(COPY_BLOCK_SIZE * 2 + 17));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    TTrickleStream slow(TBytes(data.begin(), data.begin() + 100));
    TMemoryStream source(data);
    TMemoryStream target;
    target.CopyFrom(source, static_cast<std::int64_t>(data.size()) - 5);
    EXPECT_EQ(target.Size(), static_cast<std::int64_t>(data.size()) - 5);
    EXPECT_TRUE(std::equal(target.Bytes().begin(), target.Bytes().end(), data.begin()));
    TMemoryStream fromSlow;
    fromSlow.CopyFrom(slow, 100);
    EXPECT_EQ(fromSlow.Size(), 100);
    EXPECT_EQ(ErrorOf([&] { target.CopyFrom(source, 100); }), "Stream read error");
}

TEST(Paths, CheckPathRefusesInvalidCharactersBlanksAndOverlongPaths)
{
    const std::string invalid[] = {"a\"b", "a<b", "a>b", "a|b", std::string("a\x01" "b"), "   "};
    for (const std::string& bad : invalid)
        EXPECT_EQ(ErrorOf([&] { CheckPath(bad); }), "Invalid characters in path") << bad;
    EXPECT_EQ(ErrorOf([&] { CheckPath(std::string(5000, 'a')); }), "The specified path is too long");
    EXPECT_NO_THROW(CheckPath("/tmp/Relatório final.txt"));
}
