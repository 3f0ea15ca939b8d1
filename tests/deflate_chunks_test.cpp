// The pieces that let one entry be compressed on several threads: chunks compressed apart
// and joined into one Deflate stream (libdeflate and zlib), the CRC-32 joined from the
// chunks' CRCs, and the pack pipeline that hands the chunks back in order.
#include "platform/memory_stream.h"
#include "support/test_support.h"
#include "support/zlib_final_block.h"
#include "zip/codecs/backends/libdeflate_deflate.h"
#include "zip/codecs/deflate_block_locator.h"
#include "zip/codecs/deflate_chunk_compressor.h"
#include "zip/codecs/fast_crc32.h"
#include "zip/archive/pack_pipeline.h"
#include "zip/codecs/zlib_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <zlib.h>

using namespace zip;
using platform::TBytes;
using testing_support::ErrorOf;
using testing_support::RandomBytes;
using testing_support::ZlibFinalBlock;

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
    // The loop adds whole lines, so the last one can run past count. The cut makes the size exact
    // and may fall inside a line: a count of 7 leaves just "linha 0".
    bytes.resize(count);
    return bytes;
}

// Raw Inflate with zlib, as every peer would read the entry; fails the test on any error
// or on bytes left after the end of the stream.
TBytes InflateRaw(const TBytes& deflated, std::size_t expectedSize)
{
    z_stream stream{};
    // Negative window bits select raw Deflate with no zlib header or trailer, which is the form a
    // ZIP entry holds; 15 allows the full 32 KiB window.
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    // The spare byte lets a stream that yields one byte too many show up as a longer result. It
    // also keeps the output pointer non-null when nothing is expected, because zlib rejects a null
    // output pointer.
    TBytes out(expectedSize + 1);
    stream.next_in = const_cast<Bytef*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // All the input and enough room are given at once, so a single Z_FINISH call must reach the
    // end. A stream that is cut, damaged or far too long returns another code.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u) << "bytes after the end of the Deflate stream";
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// The result becomes the suffix of the parameterized test names, so it has to stay unique per
// backend and keep to characters GoogleTest accepts there.
std::string BackendName(TDeflateBackend backend)
{
    return backend == TDeflateBackend::dbLibdeflate ? "libdeflate" : "zlib";
}

// The parameterized suites are instantiated from this list, so a backend left out of the build
// produces no tests, rather than tests that fail when the compressor is constructed.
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
    // The sizes leave uneven tails: 300000 bytes in chunks of 65537 make four full chunks and one
    // of 37852, and 20000 in chunks of 997 make twenty and one of 60. "one_chunk" and "empty" are
    // smaller than their chunk size, so their first chunk is also their last.
    const TChunkingCase cases[] = {
        {"text_in_uneven_chunks", TextWithRepeats(300000), 65537},
        {"text_in_tiny_chunks", TextWithRepeats(20000), 997},
        {"random_bytes", RandomBytes(200000, 5), 70000},
        {"one_repeated_byte", TBytes(150000, 'a'), 40000},
        {"one_chunk", TextWithRepeats(5000), 1 << 20},
        {"empty", TBytes{}, 1 << 20},
    };
    // One compressor serves all the cases in turn, so anything left over from one chunk or one
    // stream would spoil the next.
    TDeflateChunkCompressor compressor(GetParam());
    for (const TChunkingCase& c : cases) {
        TBytes joined;
        std::uint32_t crc = 0;
        std::size_t offset = 0;
        // The body runs once even for empty data. Without that pass no final block would be
        // written, and the joined bytes would not be a Deflate stream at all.
        do {
            const std::size_t count = std::min(c.ChunkSize, c.Data.size() - offset);
            // The history is the data just before the chunk, limited to what a Deflate match can
            // reach back to. The first chunk has none; in the 997-byte case the second has 997
            // bytes and the third 1994.
            const std::size_t history = std::min(offset, DEFLATE_WINDOW_SIZE);
            // This is true for the chunk that reaches the end of the data, also when the size is
            // an exact multiple of the chunk size, so no extra empty chunk follows.
            const bool last = offset + count == c.Data.size();
            TBytes piece;
            // History and chunk lie next to each other in the same buffer: the history pointer
            // plus its length is the chunk pointer.
            compressor.Compress(c.Data.data() + offset - history, history, c.Data.data() + offset, count, last, piece);
            // The pieces are joined as plain bytes with no bit shifting, so each piece but the
            // last has to end on a byte boundary and must not contain a final block.
            joined.insert(joined.end(), piece.begin(), piece.end());
            // Each chunk's CRC starts from 0 on its own and is then folded into the running value.
            // Combining needs the length of the second part, counted in uncompressed bytes. On the
            // first pass the running value is 0, the CRC of no data.
            crc = CombineCrc32(crc, UpdateCrc32(0, c.Data.data() + offset, count), static_cast<std::int64_t>(count));
            offset += count;
        } while (offset < c.Data.size());
        EXPECT_EQ(InflateRaw(joined, c.Data.size()), c.Data) << c.Name;
        // The reference is computed by zlib over the whole data in one go, independently of the
        // chunking. For the empty case it is 0.
        EXPECT_EQ(crc, ::crc32(0, c.Data.data(), static_cast<uInt>(c.Data.size()))) << c.Name;
        if (c.Data.empty()) {
            // Read from the lowest bit, 0x03 gives 1 (final) and then 1, 0 (fixed codes). The
            // seven zero bits that follow are the end-of-block code, so the stream takes 10 bits
            // and is padded to two bytes.
            EXPECT_EQ(joined, (TBytes{0x03, 0x00})) << "the empty Deflate stream";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ChunkedDeflate, ::testing::ValuesIn(AvailableBackends()),
                         [](const auto& info) { return BackendName(info.param); });

// Only one branch runs in a given build, so covering both needs a build with libdeflate and one
// without. The zlib backend is required in either.
TEST(ChunkedDeflateBackends, LibdeflateIsTheDefaultWhereBuiltAndItsAbsenceIsSaidInItsOwnWords)
{
    EXPECT_TRUE(IsDeflateBackendAvailable(TDeflateBackend::dbZlib));
    if (IsDeflateBackendAvailable(TDeflateBackend::dbLibdeflate)) {
        EXPECT_EQ(DefaultDeflateBackend(), TDeflateBackend::dbLibdeflate);
    } else {
        EXPECT_EQ(DefaultDeflateBackend(), TDeflateBackend::dbZlib);
        // The constructor itself has to raise the error, before any data is handed over.
        EXPECT_EQ(ErrorOf([] { TDeflateChunkCompressor compressor(TDeflateBackend::dbLibdeflate); }),
                  "libdeflate is not part of this build");
    }
}

TEST(JoinableDeflate, EveryEndingBitPositionGetsAByteAlignedStoredBlock)
{
    // Streams of different lengths end at different bits of their last byte; each made
    // joinable and followed by a final empty stored block must inflate to the same data.
    for (std::size_t count = 1; count <= 24; ++count) {
        // The inputs run from 7 to 168 bytes, so the 256-byte buffer below is ample and one
        // deflate call can finish.
        const TBytes data = TextWithRepeats(count * 7);
        z_stream deflater{};
        // These are raw streams, as in the chunks, because a zlib header or trailer would get in
        // the way of joining.
        ASSERT_EQ(deflateInit2(&deflater, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        TBytes stream(256);
        deflater.next_in = const_cast<Bytef*>(data.data());
        deflater.avail_in = static_cast<uInt>(data.size());
        deflater.next_out = stream.data();
        deflater.avail_out = static_cast<uInt>(stream.size());
        ASSERT_EQ(deflate(&deflater, Z_FINISH), Z_STREAM_END);
        stream.resize(deflater.total_out);
        deflateEnd(&deflater);

        // The stream is changed in place. For the block added next to be read, the stream's own
        // last block may no longer be marked final, and the stream must end on a whole byte.
        MakeDeflateStreamJoinable(stream);
        // The low bit of 0x01 marks the final block and the next two bits, 00, mean stored. Then
        // come the length 0x0000 and its complement 0xFFFF, so the block ends the stream without
        // adding data.
        const TBytes finalEmptyStoredBlock = {0x01, 0x00, 0x00, 0xFF, 0xFF};
        stream.insert(stream.end(), finalEmptyStoredBlock.begin(), finalEmptyStoredBlock.end());
        // If the old final mark were still set, inflating would stop before the added five bytes,
        // and InflateRaw would report them as left over.
        EXPECT_EQ(InflateRaw(stream, data.size()), data) << count * 7 << " bytes";
    }
}

TEST(JoinableDeflate, CorruptStreamIsADataError)
{
    // The first three bits are all ones: a final block of type 3, which Deflate reserves, so the
    // stream is invalid from its first byte.
    TBytes corrupt = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ErrorOf([&] { MakeDeflateStreamJoinable(corrupt); }), "data error");
}

// One raw Deflate stream for the data, as one compressor at one setting writes it.
struct TDeflater {
    std::string Name;
    // Takes the whole data and returns one complete stream with its own final block. No history is
    // passed in and nothing is kept for the next call.
    std::function<TBytes(const TBytes&)> Compress;
};

TBytes DeflateWithZlib(const TBytes& data, int level, int strategy)
{
    z_stream deflater{};
    EXPECT_EQ(deflateInit2(&deflater, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // deflateBound is asked after initialization, so it takes the chosen settings into account.
    // With that much room a single Z_FINISH call completes the stream, and no loop is needed.
    TBytes stream(deflateBound(&deflater, static_cast<uLong>(data.size())) + 16);
    // zlib declares its input pointer without const by default, although deflate only reads
    // through it.
    deflater.next_in = const_cast<Bytef*>(data.data());
    deflater.avail_in = static_cast<uInt>(data.size());
    deflater.next_out = stream.data();
    deflater.avail_out = static_cast<uInt>(stream.size());
    EXPECT_EQ(deflate(&deflater, Z_FINISH), Z_STREAM_END);
    stream.resize(deflater.total_out);
    deflateEnd(&deflater);
    return stream;
}

// Every kind of block: stored (zlib's level 0, and any compressor on random data), fixed
// (small inputs, Z_FIXED) and dynamic, with codes of every length up to 15 bits.
std::vector<TDeflater> Deflaters()
{
    std::vector<TDeflater> deflaters;
    const std::pair<const char*, int> strategies[] = {
        {"default", Z_DEFAULT_STRATEGY}, {"fixed", Z_FIXED}, {"huffman", Z_HUFFMAN_ONLY}, {"rle", Z_RLE}};
    // Four levels times four strategies give 16 zlib settings, and libdeflate adds three more
    // where it is built.
    for (int level : {0, 1, 6, 9})
        for (const auto& named : strategies) {
            // The lambda runs after this function has returned and the strategies array is gone,
            // so it captures plain copies and not the loop's reference.
            const int strategy = named.second;
            deflaters.push_back({"zlib " + std::to_string(level) + " " + named.first,
                                 [level, strategy](const TBytes& data) { return DeflateWithZlib(data, level, strategy); }});
        }
    if (LibdeflateBuilt())
        for (int level : {1, 6, 12})
            deflaters.push_back({"libdeflate " + std::to_string(level), [level](const TBytes& data) {
                                     TBytes stream;
                                     // A new deflater is made for each call, so streams do not
                                     // depend on the order in which the chunks are compressed.
                                     MakeLibdeflateDeflater(level)->Deflate(data.data(), data.size(), stream);
                                     return stream;
                                 }});
    return deflaters;
}

// The corpus's shapes, each cut into the chunks the pack pipeline would make of it.
struct TLocatorShape {
    const char* Name;
    TBytes Data;
    std::size_t ChunkSize;
};

std::vector<TLocatorShape> LocatorShapes()
{
    // The finished data is 220000 bytes: text to 50000, noise to 90000, text to 120000, zeros to
    // 150000, then the remaining 70000 bytes of text. Cut at 65536, the first three chunks each
    // hold more than one kind of data, so a compressor has reason to change block type inside a
    // chunk.
    TBytes mixed = TextWithRepeats(150000);
    const TBytes noise = RandomBytes(40000, 9);
    mixed.insert(mixed.begin() + 50000, noise.begin(), noise.end());
    mixed.insert(mixed.begin() + 120000, 30000, 0);
    TBytes skewed; // a few very common bytes and many rare ones: the longest codes
    const TBytes picks = RandomBytes(120000, 13);
    // About 98 in 100 positions (values 0 to 249 out of 256) become 0, 1 or 2. The others take a
    // byte from elsewhere in picks, which can have any value. A pick of 100, for example, gives
    // 100 % 3 = 1.
    for (std::size_t i = 0; i < picks.size(); ++i)
        skewed.push_back(picks[i] < 250 ? static_cast<std::uint8_t>(picks[i] % 3) : picks[(i * 7) % picks.size()]);
    // The chunk sizes give both exact and uneven cuts: "zeros" divides into three equal chunks,
    // while "tiny" makes five of 7 bytes and one of 5.
    return {
        {"text", TextWithRepeats(400000), 131072},
        {"random", RandomBytes(150000, 4), 65536},
        {"zeros", TBytes(300000, 0), 100000},
        {"tiny", TextWithRepeats(40), 7},
        {"one_byte", TBytes{'x'}, 1},
        {"mixed", mixed, 65536},
        {"skewed", skewed, 60000},
    };
}

TEST(DeflateBlockLocator, FindsTheFinalBlockWhereZlibFindsItInEveryChunkOfEveryShape)
{
    const std::vector<TDeflater> deflaters = Deflaters();
    for (const TLocatorShape& shape : LocatorShapes())
        for (std::size_t offset = 0; offset < shape.Data.size(); offset += shape.ChunkSize) {
            // The end is limited to the data's size, so the last chunk may be shorter than the
            // others.
            const TBytes chunk(shape.Data.begin() + static_cast<std::ptrdiff_t>(offset),
                               shape.Data.begin() + static_cast<std::ptrdiff_t>(std::min(offset + shape.ChunkSize, shape.Data.size())));
            for (const TDeflater& deflater : deflaters) {
                const TBytes stream = deflater.Compress(chunk);
                const auto expected = ZlibFinalBlock(stream.data(), stream.size());
                // This must be fatal, because expected is dereferenced just below. It would also
                // mean that the compressor's output is not valid for zlib, which is a different
                // fault from a wrong position.
                ASSERT_TRUE(expected.has_value()) << deflater.Name;
                const TFinalBlockBits found = LocateFinalBlock(stream.data(), stream.size());
                EXPECT_EQ(found.Start, expected->Start) << shape.Name << " at " << offset << ", " << deflater.Name;
                EXPECT_EQ(found.End, expected->End) << shape.Name << " at " << offset << ", " << deflater.Name;
            }
        }
}

TEST(DeflateBlockLocator, CutOrDamagedStreamsAreRefusedWhereZlibRefusesThem)
{
    // Every cut of small streams of each kind of block, and every single flipped bit: the
    // locator either gives zlib's positions or raises where zlib fails; it never reads
    // outside the buffer (the sanitizer build checks that).
    const TBytes text = TextWithRepeats(3000);
    // The same text is compressed with different settings and a short random input is added, so
    // that cuts and flips land in different kinds of block and header.
    const TBytes streams[] = {DeflateWithZlib(text, 6, Z_DEFAULT_STRATEGY), DeflateWithZlib(text, 6, Z_FIXED),
                              DeflateWithZlib(text, 0, Z_DEFAULT_STRATEGY),
                              DeflateWithZlib(RandomBytes(300, 8), 9, Z_HUFFMAN_ONLY)};
    // Counts the variants zlib refuses, so that the test cannot pass merely because the damage had
    // no effect.
    std::size_t refused = 0;
    for (const TBytes& stream : streams) {
        std::vector<TBytes> variants;
        // The cuts run from empty to one byte short, so the intact stream is not among them.
        for (std::size_t cut = 0; cut < stream.size(); ++cut)
            variants.emplace_back(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
        for (std::size_t bit = 0; bit < stream.size() * 8; ++bit) {
            TBytes flipped = stream;
            // Bits are numbered from the lowest bit of each byte, the order in which Deflate reads
            // them: bit 10 is mask 0x04 in byte 1.
            flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            variants.push_back(flipped);
        }
        for (const TBytes& variant : variants) {
            // A copy of exactly its size, so that a read past the end is caught.
            const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[variant.size() + 1]);
            std::copy(variant.begin(), variant.end(), exact.get());
            const auto expected = ZlibFinalBlock(exact.get(), variant.size());
            // zlib decides what counts as damaged. A flipped bit inside stored data, for instance,
            // leaves a valid stream, and then the positions must still agree.
            if (!expected) {
                ++refused;
                EXPECT_EQ(ErrorOf([&] { LocateFinalBlock(exact.get(), variant.size()); }), "data error");
                continue;
            }
            const TFinalBlockBits found = LocateFinalBlock(exact.get(), variant.size());
            EXPECT_EQ(found.Start, expected->Start);
            EXPECT_EQ(found.End, expected->End);
        }
    }
    // The cuts of the stored stream alone exceed this number, as it is longer than its 3000 bytes
    // of text and each cut loses part of the final block.
    EXPECT_GT(refused, 1000u) << "the damage should mostly be found";
}

TEST(DeflateBlockLocator, MalformedHeadersAreDataErrors)
{
    // Hand-made streams, each wrong in one way an inflater refuses.
    const std::pair<const char*, TBytes> cases[] = {
        {"block type 3", {0x07, 0x00}},
        {"stored lengths that disagree", {0x01, 0x01, 0x00, 0x00, 0x00, 0x41}},
        {"stored data cut short", {0x01, 0x05, 0x00, 0xFA, 0xFF, 0x41}},
        // Fixed codes (header bits 1, 1, 0): the 8-bit code 11000110 of symbol 286.
        {"fixed literal/length 286", {0x1B, 0x03}},
        // Fixed codes: length 3 (code 0000001), distance 1 (00000) as the first symbol.
        {"distance before the first byte", {0x03, 0x02, 0x00}},
        {"too many literal/length codes", {0xFD, 0xFF, 0xFF, 0xFF}},
        {"empty input", {}},
    };
    for (const auto& [name, stream] : cases) {
        // Before C++20 a lambda cannot capture a structured binding, so the lambda below uses this
        // ordinary reference.
        const TBytes& bytes = stream;
        EXPECT_EQ(ErrorOf([&] { LocateFinalBlock(bytes.data(), bytes.size()); }), "data error") << name;
        EXPECT_FALSE(ZlibFinalBlock(bytes.data(), bytes.size()).has_value()) << name << ": zlib must refuse it too";
    }
}

TEST(FastCrc32, MatchesZlibForEveryLengthAndAlignment)
{
    const TBytes data = RandomBytes(5000, 11);
    // The starts shift the pointer away from the alignment of the buffer. The largest pair, 7 +
    // 4993, ends exactly at the buffer's 5000th byte.
    for (std::size_t start : {0u, 1u, 3u, 7u})
        for (std::size_t count : {0u, 1u, 15u, 16u, 64u, 255u, 4096u, 4993u}) {
            const auto expected = static_cast<std::uint32_t>(::crc32(0, data.data() + start, static_cast<uInt>(count)));
            EXPECT_EQ(UpdateCrc32(0, data.data() + start, count), expected) << start << "+" << count;
        }
    // A CRC can be continued by passing the earlier result as the start value: 1000 bytes and then
    // 4000 must equal 5000 in one call.
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(0, data.data(), 1000), data.data() + 1000, 4000),
              UpdateCrc32(0, data.data(), 5000));
}

// Sources for the pipeline: in-memory files; "!" makes opening that one fail.
class PackPipeline : public ::testing::TestWithParam<TDeflateBackend> {
protected:
    // The returned function keeps a reference to sources, so the vector must outlive the pipeline
    // that uses it. The default for failing matches no index, so every source opens.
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
    settings.LargeChunkSize = 7000;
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

TEST_P(PackPipeline, AFileThatCompressesWellGetsLargeChunksUntilItStopsCompressing)
{
    // Text, then random bytes (which do not fit the room a chunk of text is given), then
    // text again.
    TBytes source = TextWithRepeats(120000);
    const TBytes noise = RandomBytes(60000, 9);
    source.insert(source.end(), noise.begin(), noise.end());
    const TBytes tail = TextWithRepeats(90000);
    source.insert(source.end(), tail.begin(), tail.end());
    const std::vector<TBytes> sources = {source};
    // The chunks, and so the archive, are the same on any number of threads.
    std::vector<std::int64_t> lengths;
    TBytes data;
    for (const unsigned threads : {3u, 1u, 4u}) {
        TPackPipelineSettings settings;
        settings.Threads = threads;
        settings.ChunkSize = 7000;
        settings.LargeChunkSize = 21000;
        settings.MaxPendingBytes = 20000;
        settings.Backend = GetParam();
        TPackPipeline pipeline(sources.size(), Opener(sources), true, settings);
        std::vector<std::int64_t> theseLengths;
        TBytes theseData;
        for (bool last = false; !last;) {
            TPackedChunk chunk = pipeline.Next();
            theseLengths.push_back(chunk.Length);
            theseData.insert(theseData.end(), chunk.Data.begin(), chunk.Data.end());
            last = chunk.Last;
        }
        if (threads != 3) {
            EXPECT_EQ(theseLengths, lengths) << threads << " threads";
            EXPECT_EQ(theseData, data) << threads << " threads";
            continue;
        }
        lengths = theseLengths;
        data = theseData;
    }
    EXPECT_EQ(InflateRaw(data, source.size()), source);
    const auto largeAt = std::find(lengths.begin(), lengths.end(), 21000);
    if (GetParam() == TDeflateBackend::dbZlib) {
        // zlib is primed with each chunk's history: nothing to gain from larger chunks.
        EXPECT_EQ(largeAt, lengths.end());
        return;
    }
    // A file is told by its own first bytes; the noise, taken in a large chunk, tells that
    // the file no longer compresses well; the text after it is cut large again.
    EXPECT_EQ(lengths.front(), 21000);
    const auto smallAt = std::find(largeAt, lengths.end(), 7000);
    ASSERT_NE(smallAt, lengths.end()) << "the noise was cut in large chunks";
    EXPECT_NE(std::find(smallAt, lengths.end(), 21000), lengths.end()) << "the text after the noise was cut small";
}

TEST_P(PackPipeline, FailingSourceComesInItsPlaceAndStopsTheReading)
{
    const std::vector<TBytes> sources = {TextWithRepeats(20000), TBytes(10, 'x'), TBytes(10, 'y')};
    TPackPipelineSettings settings;
    settings.ChunkSize = 4096;
    settings.Backend = GetParam();
    TPackPipeline pipeline(sources.size(), Opener(sources, 1), true, settings);
    // Takes and drops the chunks of source 0 up to its last one, so the next call stands where
    // source 1 would begin.
    for (TPackedChunk chunk = pipeline.Next(); !chunk.Last; chunk = pipeline.Next()) {
    }
    // The failure reaches the caller of Next() with its own message, after all the chunks of the
    // source before it.
    EXPECT_EQ(ErrorOf([&] { pipeline.Next(); }), "cannot open 1");
}

TEST_P(PackPipeline, DroppedEarlyItStopsItsThreads)
{
    // Each source makes 7 chunks of up to 8192 bytes, 350 in all, and the test takes only one of
    // them.
    const std::vector<TBytes> sources(50, TextWithRepeats(50000));
    TPackPipelineSettings settings;
    settings.ChunkSize = 8192;
    settings.Backend = GetParam();
    // Declared after sources, the pipeline is destroyed first, so the vector its opener refers to
    // is still alive while the threads are being stopped.
    TPackPipeline pipeline(sources.size(), Opener(sources), true, settings);
    EXPECT_TRUE(pipeline.Next().First);
    // Leaving the scope must join every thread, with chunks pending and being made.
}

INSTANTIATE_TEST_SUITE_P(Backends, PackPipeline, ::testing::ValuesIn(AvailableBackends()),
                         [](const auto& info) { return BackendName(info.param); });

} // namespace
