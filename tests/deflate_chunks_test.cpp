// The pieces that let one entry be compressed on several threads: chunks compressed apart
// and joined into one Deflate stream (libdeflate and zlib), the CRC-32 joined from the
// chunks' CRCs, and the pack pipeline that hands the chunks back in order.
#include "platform/memory_stream.h"
#include "support/test_support.h"
#include "zip/codecs/deflate_chunk_compressor.h"
#include "zip/codecs/fast_crc32.h"
#include "zip/archive/pack_pipeline.h"
#include "zip/codecs/zlib_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <zlib.h>

using namespace zip;
using platform::TBytes;
using testing_support::ErrorOf;
using testing_support::RandomBytes;

namespace {

// Text with repeats near and far, so that matches cross chunk boundaries.
TBytes TextWithRepeats(std::size_t count)
{
    const TBytes noise = RandomBytes(4096, 3);
    TBytes bytes;
    bytes.reserve(count);
    for (std::size_t line = 0; bytes.size() < count; ++line) {
        const std::string text = "linha " + std::to_string(line % 977) + " cliente " +
                                 std::to_string(noise[line % noise.size()]) + " valor 1.234,56\n";
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    bytes.resize(count);
    return bytes;
}

// Raw Inflate with zlib, as every peer would read the entry; fails the test on any error
// or on bytes left after the end of the stream.
TBytes InflateRaw(const TBytes& deflated, std::size_t expectedSize)
{
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    TBytes out(expectedSize + 1);
    stream.next_in = const_cast<Bytef*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u) << "bytes after the end of the Deflate stream";
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

std::string BackendName(TDeflateBackend backend)
{
    return backend == TDeflateBackend::dbLibdeflate ? "libdeflate" : "zlib";
}

std::vector<TDeflateBackend> AvailableBackends()
{
    std::vector<TDeflateBackend> backends;
    for (TDeflateBackend backend : {TDeflateBackend::dbLibdeflate, TDeflateBackend::dbZlib})
        if (IsDeflateBackendAvailable(backend))
            backends.push_back(backend);
    return backends;
}

struct TChunkingCase {
    const char* Name;
    TBytes Data;
    std::size_t ChunkSize;
};

class ChunkedDeflate : public ::testing::TestWithParam<TDeflateBackend> {};

TEST_P(ChunkedDeflate, ChunksCompressedApartJoinIntoOneStreamThatZlibInflates)
{
    const TChunkingCase cases[] = {
        {"text_in_uneven_chunks", TextWithRepeats(300000), 65537},
        {"text_in_tiny_chunks", TextWithRepeats(20000), 997},
        {"random_bytes", RandomBytes(200000, 5), 70000},
        {"one_repeated_byte", TBytes(150000, 'a'), 40000},
        {"one_chunk", TextWithRepeats(5000), 1 << 20},
        {"empty", TBytes{}, 1 << 20},
    };
    TDeflateChunkCompressor compressor(GetParam());
    for (const TChunkingCase& c : cases) {
        TBytes joined;
        std::uint32_t crc = 0;
        std::size_t offset = 0;
        do {
            const std::size_t count = std::min(c.ChunkSize, c.Data.size() - offset);
            const std::size_t history = std::min(offset, DEFLATE_WINDOW_SIZE);
            const bool last = offset + count == c.Data.size();
            TBytes piece;
            compressor.Compress(c.Data.data() + offset - history, history, c.Data.data() + offset, count, last, piece);
            joined.insert(joined.end(), piece.begin(), piece.end());
            crc = CombineCrc32(crc, UpdateCrc32(0, c.Data.data() + offset, count), static_cast<std::int64_t>(count));
            offset += count;
        } while (offset < c.Data.size());
        EXPECT_EQ(InflateRaw(joined, c.Data.size()), c.Data) << c.Name;
        EXPECT_EQ(crc, ::crc32(0, c.Data.data(), static_cast<uInt>(c.Data.size()))) << c.Name;
        if (c.Data.empty()) {
            EXPECT_EQ(joined, (TBytes{0x03, 0x00})) << "the empty Deflate stream";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ChunkedDeflate, ::testing::ValuesIn(AvailableBackends()),
                         [](const auto& info) { return BackendName(info.param); });

TEST(ChunkedDeflateBackends, LibdeflateIsTheDefaultWhereBuiltAndItsAbsenceIsSaidInItsOwnWords)
{
    EXPECT_TRUE(IsDeflateBackendAvailable(TDeflateBackend::dbZlib));
    if (IsDeflateBackendAvailable(TDeflateBackend::dbLibdeflate)) {
        EXPECT_EQ(DefaultDeflateBackend(), TDeflateBackend::dbLibdeflate);
    } else {
        EXPECT_EQ(DefaultDeflateBackend(), TDeflateBackend::dbZlib);
        EXPECT_EQ(ErrorOf([] { TDeflateChunkCompressor compressor(TDeflateBackend::dbLibdeflate); }),
                  "libdeflate is not part of this build");
    }
}

TEST(JoinableDeflate, EveryEndingBitPositionGetsAByteAlignedStoredBlock)
{
    // Streams of different lengths end at different bits of their last byte; each made
    // joinable and followed by a final empty stored block must inflate to the same data.
    for (std::size_t count = 1; count <= 24; ++count) {
        const TBytes data = TextWithRepeats(count * 7);
        z_stream deflater{};
        ASSERT_EQ(deflateInit2(&deflater, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        TBytes stream(256);
        deflater.next_in = const_cast<Bytef*>(data.data());
        deflater.avail_in = static_cast<uInt>(data.size());
        deflater.next_out = stream.data();
        deflater.avail_out = static_cast<uInt>(stream.size());
        ASSERT_EQ(deflate(&deflater, Z_FINISH), Z_STREAM_END);
        stream.resize(deflater.total_out);
        deflateEnd(&deflater);

        MakeDeflateStreamJoinable(stream);
        const TBytes finalEmptyStoredBlock = {0x01, 0x00, 0x00, 0xFF, 0xFF};
        stream.insert(stream.end(), finalEmptyStoredBlock.begin(), finalEmptyStoredBlock.end());
        EXPECT_EQ(InflateRaw(stream, data.size()), data) << count * 7 << " bytes";
    }
}

TEST(JoinableDeflate, CorruptStreamIsADataError)
{
    TBytes corrupt = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ErrorOf([&] { MakeDeflateStreamJoinable(corrupt); }), "data error");
}

TEST(FastCrc32, MatchesZlibForEveryLengthAndAlignment)
{
    const TBytes data = RandomBytes(5000, 11);
    for (std::size_t start : {0u, 1u, 3u, 7u})
        for (std::size_t count : {0u, 1u, 15u, 16u, 64u, 255u, 4096u, 4993u}) {
            const auto expected = static_cast<std::uint32_t>(::crc32(0, data.data() + start, static_cast<uInt>(count)));
            EXPECT_EQ(UpdateCrc32(0, data.data() + start, count), expected) << start << "+" << count;
        }
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(0, data.data(), 1000), data.data() + 1000, 4000),
              UpdateCrc32(0, data.data(), 5000));
}

// Sources for the pipeline: in-memory files; "!" makes opening that one fail.
class PackPipeline : public ::testing::TestWithParam<TDeflateBackend> {
protected:
    TPackPipeline::TOpenSource Opener(const std::vector<TBytes>& sources, std::size_t failing = SIZE_MAX)
    {
        return [&sources, failing](std::size_t index) {
            if (index == failing)
                throw EZCompressionError("cannot open " + std::to_string(index));
            TPackSource source;
            source.Stream = std::make_unique<platform::TMemoryStream>(sources[index]);
            source.Header.CRC32 = static_cast<std::uint32_t>(index); // marks which source it is
            return source;
        };
    }
};

TEST_P(PackPipeline, ChunksComeBackInOrderAndJoinIntoEachEntry)
{
    const std::vector<TBytes> sources = {TextWithRepeats(100000), {}, RandomBytes(30000, 2), TextWithRepeats(999)};
    TPackPipelineSettings settings;
    settings.Threads = 3;
    settings.ChunkSize = 7000;
    settings.MaxPendingChunks = 4;
    settings.MaxPendingBytes = 20000;
    settings.Backend = GetParam();
    for (const bool deflate : {true, false}) {
        TPackPipeline pipeline(sources.size(), Opener(sources), deflate, settings);
        for (std::size_t index = 0; index < sources.size(); ++index) {
            TPackedChunk chunk = pipeline.Next();
            ASSERT_TRUE(chunk.First);
            EXPECT_EQ(chunk.Header.CRC32, index);
            EXPECT_EQ(chunk.EntrySize, static_cast<std::int64_t>(sources[index].size()));
            TBytes data;
            std::uint32_t crc = 0;
            std::int64_t length = 0;
            for (;;) {
                EXPECT_LE(chunk.Length, 7000);
                data.insert(data.end(), chunk.Data.begin(), chunk.Data.end());
                crc = CombineCrc32(crc, chunk.Crc32, chunk.Length);
                length += chunk.Length;
                if (chunk.Last)
                    break;
                chunk = pipeline.Next();
                ASSERT_FALSE(chunk.First);
            }
            EXPECT_EQ(length, static_cast<std::int64_t>(sources[index].size()));
            EXPECT_EQ(deflate ? InflateRaw(data, sources[index].size()) : data, sources[index]);
            EXPECT_EQ(crc, UpdateCrc32(0, sources[index].data(), sources[index].size()));
        }
    }
}

TEST_P(PackPipeline, FailingSourceComesInItsPlaceAndStopsTheReading)
{
    const std::vector<TBytes> sources = {TextWithRepeats(20000), TBytes(10, 'x'), TBytes(10, 'y')};
    TPackPipelineSettings settings;
    settings.ChunkSize = 4096;
    settings.Backend = GetParam();
    TPackPipeline pipeline(sources.size(), Opener(sources, 1), true, settings);
    for (TPackedChunk chunk = pipeline.Next(); !chunk.Last; chunk = pipeline.Next()) {
    }
    EXPECT_EQ(ErrorOf([&] { pipeline.Next(); }), "cannot open 1");
}

TEST_P(PackPipeline, DroppedEarlyItStopsItsThreads)
{
    const std::vector<TBytes> sources(50, TextWithRepeats(50000));
    TPackPipelineSettings settings;
    settings.ChunkSize = 8192;
    settings.Backend = GetParam();
    TPackPipeline pipeline(sources.size(), Opener(sources), true, settings);
    EXPECT_TRUE(pipeline.Next().First);
    // Leaving the scope must join every thread, with chunks pending and being made.
}

INSTANTIATE_TEST_SUITE_P(Backends, PackPipeline, ::testing::ValuesIn(AvailableBackends()),
                         [](const auto& info) { return BackendName(info.param); });

} // namespace
