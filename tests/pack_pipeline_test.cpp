// The pack pipeline seen from its sources: what is read ahead of the writer stays within
// the bound, nothing after a failing source is opened, and the writer takes finished
// chunks while a worker is still reading.
#include "platform/memory_stream.h"
#include "support/test_support.h"
#include "zip/archive/pack_pipeline.h"
#include "zip/codecs/zlib_errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace zip;
using platform::TBytes;
using testing_support::ErrorOf;
using testing_support::RandomBytes;

// A source in memory that tells how many bytes were read from it, and may fail partway.
class TObservedSource : public platform::TMemoryStream {
public:
    TObservedSource(const TBytes& bytes, std::atomic<std::int64_t>& bytesRead, std::int64_t failAt = -1)
        : platform::TMemoryStream(bytes), FBytesRead(bytesRead), FFailAt(failAt)
    {
    }

    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        if (FFailAt >= 0 && Position() + count > FFailAt)
            throw EZCompressionError("read failed");
        const std::int64_t got = platform::TMemoryStream::Read(buffer, count);
        FBytesRead += got;
        return got;
    }

private:
    std::atomic<std::int64_t>& FBytesRead;
    std::int64_t FFailAt;
};

// A gate a reading worker waits at until the test opens it (or a few seconds pass, so that
// a fault shows as a failed expectation rather than a hung suite).
class TGate {
public:
    void WaitAtIt()
    {
        std::unique_lock lock(FLock);
        FArrived = true;
        FChanged.notify_all();
        FChanged.wait_for(lock, std::chrono::seconds(5), [this] { return FOpen; });
        FLeft = true;
    }
    bool WaitForArrival()
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(5), [this] { return FArrived; });
    }
    bool Left()
    {
        const std::lock_guard lock(FLock);
        return FLeft;
    }
    void Open()
    {
        const std::lock_guard lock(FLock);
        FOpen = true;
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FArrived = false;
    bool FOpen = false;
    bool FLeft = false;
};

class TGatedSource : public platform::TMemoryStream {
public:
    TGatedSource(const TBytes& bytes, TGate& gate) : platform::TMemoryStream(bytes), FGate(gate) {}

    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        FGate.WaitAtIt();
        return platform::TMemoryStream::Read(buffer, count);
    }

private:
    TGate& FGate;
};

TEST(PackPipelineSources, ReadingAheadStaysWithinTheBoundAndReachesIt)
{
    constexpr std::size_t CHUNK = 4096;
    TPackPipelineSettings settings;
    settings.Threads = 2;
    settings.ChunkSize = CHUNK;
    settings.MaxPendingChunks = 6;
    settings.MaxPendingBytes = 4 * CHUNK;
    const TBytes data = RandomBytes(64 * CHUNK, 5);
    std::atomic<std::int64_t> bytesRead{0};
    TPackPipeline pipeline(
        1,
        [&](std::size_t) {
            TPackSource source;
            source.Stream = std::make_unique<TObservedSource>(data, bytesRead);
            return source;
        },
        false, settings);

    // Nobody takes a chunk yet: the workers read until the bound holds them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (bytesRead < static_cast<std::int64_t>(settings.MaxPendingBytes) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(bytesRead, static_cast<std::int64_t>(settings.MaxPendingBytes)) << "the pipeline never filled up";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // At most one chunk is claimed while the pending bytes are still under the bound.
    const auto bound = static_cast<std::int64_t>(settings.MaxPendingBytes + CHUNK);
    EXPECT_LE(bytesRead, bound);

    std::int64_t taken = 0;
    for (;;) {
        const TPackedChunk chunk = pipeline.Next();
        taken += chunk.Length;
        // One more chunk may be read between the pipeline's count and this one.
        EXPECT_LE(bytesRead - taken, bound + static_cast<std::int64_t>(CHUNK));
        if (chunk.Last)
            break;
    }
    EXPECT_EQ(taken, static_cast<std::int64_t>(data.size()));
}

TEST(PackPipelineSources, NothingAfterAFailingSourceIsOpened)
{
    struct TCase {
        const char* Situation;
        bool FailsToOpen;
        std::string Message;
    };
    for (const TCase& c : {TCase{"opening", true, "cannot open 1"}, TCase{"reading", false, "read failed"}}) {
        std::mutex openedLock;
        std::vector<std::size_t> opened;
        std::atomic<std::int64_t> bytesRead{0};
        const TBytes data = RandomBytes(20000, 7);
        TPackPipelineSettings settings;
        settings.Threads = 2;
        settings.ChunkSize = 4096;
        {
            TPackPipeline pipeline(
                5,
                [&](std::size_t index) {
                    {
                        const std::lock_guard lock(openedLock);
                        opened.push_back(index);
                    }
                    if (index == 1 && c.FailsToOpen)
                        throw EZCompressionError("cannot open 1");
                    TPackSource source;
                    source.Stream = std::make_unique<TObservedSource>(data, bytesRead, index == 1 ? 10000 : -1);
                    return source;
                },
                true, settings);
            for (TPackedChunk chunk = pipeline.Next(); !chunk.Last; chunk = pipeline.Next()) {
            }
            std::string message;
            for (;;) {
                message = ErrorOf([&] { pipeline.Next(); });
                if (message != "no error")
                    break;
            }
            EXPECT_EQ(message, c.Message) << c.Situation;
        }
        EXPECT_EQ(opened, (std::vector<std::size_t>{0, 1})) << c.Situation;
    }
}

TEST(PackPipelineSources, WriterTakesAFinishedChunkWhileAWorkerReads)
{
    TGate gate;
    const TBytes first = RandomBytes(1000, 1);
    const TBytes second = RandomBytes(1000, 2);
    TPackPipelineSettings settings;
    settings.Threads = 2;
    TPackPipeline pipeline(
        2,
        [&](std::size_t index) {
            TPackSource source;
            if (index == 0)
                source.Stream = std::make_unique<platform::TMemoryStream>(first);
            else
                source.Stream = std::make_unique<TGatedSource>(second, gate);
            return source;
        },
        true, settings);
    ASSERT_TRUE(gate.WaitForArrival()) << "no worker began reading the second source";
    const TPackedChunk chunk = pipeline.Next();
    const bool takenWhileReading = !gate.Left();
    gate.Open();
    EXPECT_TRUE(chunk.First && chunk.Last);
    EXPECT_TRUE(takenWhileReading) << "the first chunk was only handed out after the read of the second ended";
    EXPECT_EQ(pipeline.Next().Length, 1000);
}

} // namespace
