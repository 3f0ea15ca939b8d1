// File and memory streams: open modes, sharing, copying and truncation, and the path
// checks, as every host has them.
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/paths.h"
#include "platform/read_ahead_stream.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace platform;
using testing_support::TTempDir;

using testing_support::ErrorOf;

namespace {

// A stream that hands out at most a few bytes per call, like a pipe.
class TTrickleStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // A short count here does not mean the end of the data: a caller that needs more has to call
    // again until it gets 0.
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        return TMemoryStream::Read(buffer, std::min<std::int64_t>(count, 3));
    }
};

// A memory stream that counts the reads it is asked for and may hand out few bytes each.
class TCountingStream : public TMemoryStream {
public:
    TCountingStream(TBytes bytes, std::int64_t mostPerRead) : TMemoryStream(std::move(bytes)), FMost(mostPerRead) {}
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        // Counted before the read, so a call that returns nothing at the end of the data counts
        // too.
        ++Reads;
        return TMemoryStream::Read(buffer, std::min(count, FMost));
    }
    int Reads = 0;

private:
    std::int64_t FMost;
};

TBytes Numbered(std::size_t count)
{
    TBytes bytes(count);
    // The i / 256 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
    // is 1. Without it, data taken from an offset wrong by a multiple of 256 would compare equal.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 256);
    return bytes;
}

} // namespace

TEST(FileStream, CreateReplacesAndTruncates)
{
    TTempDir dir;
    const std::string path = dir / "a.bin";
    testing_support::WriteFileText(path, "old contents that are long");
    {
        TFileStream stream(path, TFileOpenMode::fmCreate);
        // The size is 0 before anything is written, so the old contents go when the file is
        // opened, not at the first write. The inner scope then closes the stream before the file
        // is read back.
        EXPECT_EQ(stream.Size(), 0);
        stream.WriteBuffer("new", 3);
    }
    EXPECT_EQ(testing_support::ReadFileText(path), "new");
}

TEST(FileStream, WritersExcludeEachOtherAndReaders)
{
    TTempDir dir;
    const std::string path = dir / "shared.bin";
    // Stays open to the end of the test; both attempts below must fail because of it.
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
    // The second reader was a temporary and is already closed, so it is the first one that blocks
    // the create. The failure has the create error's type, not the open error's.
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
    // Seven bytes at three per call take reads of 3, 3 and 1.
    source.ReadBuffer(buffer, 7);
    EXPECT_EQ(buffer[6], 7);
    // All seven bytes are used up, so even one more byte is an error rather than a short count.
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
    // Five bytes short of the source: two full blocks and a rest of 12, which shows that the copy
    // stops at the count and not at the end of the source.
    target.CopyFrom(source, static_cast<std::int64_t>(data.size()) - 5);
    EXPECT_EQ(target.Size(), static_cast<std::int64_t>(data.size()) - 5);
    EXPECT_TRUE(std::equal(target.Bytes().begin(), target.Bytes().end(), data.begin()));
    TMemoryStream fromSlow;
    fromSlow.CopyFrom(slow, 100);
    EXPECT_EQ(fromSlow.Size(), 100);
    // The source still has the 5 bytes left over above, so a copy of 100 runs out part way.
    EXPECT_EQ(ErrorOf([&] { target.CopyFrom(source, 100); }), "Stream read error");
}

// Reads read ahead give what the source gives, for any mix of seeks and reads of any size,
// also over a source that hands out a few bytes per call.
TEST(ReadAheadStream, GivesTheSourcesBytesWhateverTheSeeksAndReads)
{
    const TBytes data = Numbered(5000);
    // The first limit never shortens a read. The second is far below the block of 64, so one
    // source read cannot fill a block.
    for (const std::int64_t mostPerRead : {std::int64_t{1} << 40, std::int64_t{7}}) {
        SCOPED_TRACE(mostPerRead);
        TReadAheadStream ahead(std::make_unique<TCountingStream>(data, mostPerRead), 64);
        // Gets the same seeks and reads as the stream under test, and its answers are the expected
        // ones.
        TMemoryStream plain(data);
        // With a fixed seed and plain remainders instead of library distributions, a failing step
        // comes back on every run and host.
        std::mt19937 random(3);
        for (int step = 0; step < 2000; ++step) {
            const auto choice = random() % 4;
            if (choice == 0) {
                // Up to 5199, so some seeks land past the end at 5000, where both streams must
                // still agree.
                const auto to = static_cast<std::int64_t>(random() % 5200);
                ASSERT_EQ(ahead.Seek(to, TSeekOrigin::soBeginning), plain.Seek(to, TSeekOrigin::soBeginning));
            } else if (choice == 1) {
                const auto by = static_cast<std::int64_t>(random() % 200) - 100;
                // A move to before the start has no position to compare, so the step is skipped
                // with both streams left where they were.
                if (plain.Position() + by < 0)
                    continue;
                ASSERT_EQ(ahead.Seek(by, TSeekOrigin::soCurrent), plain.Seek(by, TSeekOrigin::soCurrent));
            } else {
                // Counts of 0 to 19 stay below a block; counts up to 299 can span several.
                const auto count = static_cast<std::int64_t>(random() % (choice == 2 ? 20 : 300));
                TBytes got(static_cast<std::size_t>(count)), expected(static_cast<std::size_t>(count));
                const std::int64_t gotCount = ahead.ReadUpTo(got.data(), count);
                ASSERT_EQ(gotCount, plain.ReadUpTo(expected.data(), count));
                // Both buffers start as zeros, so after a short read near the end the unread tails
                // must match too.
                ASSERT_EQ(got, expected);
            }
            ASSERT_EQ(ahead.Position(), plain.Position());
        }
        EXPECT_EQ(ahead.Seek(-10, TSeekOrigin::soEnd), 4990);
        EXPECT_EQ(ahead.Size(), 5000);
    }
}

TEST(ReadAheadStream, SmallReadsNearEachOtherCostOneSourceReadPerBlock)
{
    auto source = std::make_unique<TCountingStream>(Numbered(10000), std::int64_t{1} << 40);
    // Taken before the move: the stream under test owns the source from then on, and this
    // reference is good only while that stream lives.
    TCountingStream& counted = *source;
    TReadAheadStream ahead(std::move(source), 1000);
    std::uint8_t bytes[10];
    for (int i = 0; i < 1000; ++i) {
        // A header's fields, then a step back over part of them, as a reader does.
        ahead.ReadBuffer(bytes, 10);
        // The two seeks cancel out, so 1000 rounds of 10 bytes pass over the 10000 bytes exactly
        // once.
        ahead.Seek(-3, TSeekOrigin::soCurrent);
        ahead.Seek(3, TSeekOrigin::soCurrent);
    }
    // 10000 bytes in blocks of 1000 are 10 reads, with one to spare. Dropping the block at each
    // step back would cost far more.
    EXPECT_LE(counted.Reads, 11);
    // A read of a block or more goes to the source in one piece.
    ahead.SetPosition(0);
    TBytes whole(4000);
    const int before = counted.Reads;
    ahead.ReadBuffer(whole.data(), 4000);
    EXPECT_EQ(counted.Reads - before, 1);
    EXPECT_EQ(whole, TBytes(counted.Bytes().begin(), counted.Bytes().begin() + 4000));
}

TEST(ReadAheadStream, ReportsTheSourcesFailures)
{
    TTempDir dir;
    const std::string path = dir / "a.bin";
    testing_support::WriteFileText(path, "0123456789");
    TReadAheadStream ahead(std::make_unique<TFileStream>(path, TFileOpenMode::fmOpenRead), 4);
    EXPECT_THROW(ahead.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    char text[4] = {};
    ahead.SetPosition(8);
    // Two of the ten bytes lie after position 8. Read reports the short count and then 0; only
    // ReadBuffer turns the end into an error.
    EXPECT_EQ(ahead.Read(text, 4), 2);
    EXPECT_EQ(ahead.Read(text, 4), 0);
    EXPECT_EQ(ErrorOf([&] { ahead.ReadBuffer(text, 1); }), "Stream read error");
}

TEST(Paths, CheckPathRefusesInvalidCharactersBlanksAndOverlongPaths)
{
    // The literal is split after \x01 because b is a hex digit too and would otherwise become part
    // of the escape.
    const std::string invalid[] = {"a\"b", "a<b", "a>b", "a|b", std::string("a\x01" "b"), "   "};
    for (const std::string& bad : invalid)
        EXPECT_EQ(ErrorOf([&] { CheckPath(bad); }), "Invalid characters in path") << bad;
    EXPECT_EQ(ErrorOf([&] { CheckPath(std::string(5000, 'a')); }), "The specified path is too long");
    // Blanks inside a path and letters beyond ASCII are accepted; only a path of nothing but
    // blanks is refused above.
    EXPECT_NO_THROW(CheckPath("/tmp/Relatório final.txt"));
}
