// The codec streams (stored, raw Deflate and Inflate over every backend the build has) and
// the registry of compression methods that the archive object takes them from.
#include "platform/errors.h"
#include "platform/memory_stream.h"
#include "zip/codecs/bounded_stream.h"
#include "zip/codecs/compression_registry.h"
#include "zip/codecs/inflate_backends.h"
#include "zip/codecs/stored_stream.h"
#include "zip/codecs/zcompression_stream.h"
#include "zip/codecs/zdecompression_stream.h"
#include "zip/format/zip_exception.h"
#include "zip/archive/zip_file.h"
#include "zip/codecs/zlib_errors.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <zlib.h>

using namespace zip;
using platform::TBytes;
using platform::TMemoryStream;
using platform::TSeekOrigin;

using testing_support::ErrorOf;
using testing_support::RandomBytes;

namespace {

// Window bits of -15 ask for raw Deflate, with neither header nor trailer around the data, which
// is the form a ZIP entry holds. Finish has to come before the bytes are taken: until then the
// compressor still holds back the tail of its output and the stream has no end marker.
TBytes Deflate(const TBytes& input)
{
    TMemoryStream output;
    TZCompressionStream compressor(output, zcDefault, -15);
    compressor.WriteBuffer(input.data(), static_cast<std::int64_t>(input.size()));
    compressor.Finish();
    return output.Bytes();
}

// zlib's own raw inflate, independent of the stream under test. consumed receives the
// number of input bytes zlib used up to the end of the Deflate stream.
TBytes ZlibRawInflate(const TBytes& compressed, std::size_t expectedSize, std::size_t& consumed)
{
    // The spare byte keeps the output buffer from being empty when nothing is expected, and makes
    // surplus data visible: a stream that decodes to one byte too many gives expectedSize + 1
    // bytes, and the caller's comparison fails.
    TBytes output(expectedSize + 1);
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    // All the input and all the room for output are there at once, so a single call with Z_FINISH
    // must reach the end of the stream. Input cut short or output larger than the buffer gives
    // another result code and fails here.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    // avail_in is what zlib left untouched, so bytes following the Deflate data are not counted as
    // consumed.
    consumed = compressed.size() - stream.avail_in;
    output.resize(stream.total_out);
    inflateEnd(&stream);
    return output;
}

// Puts a method back as it was at start-up when a test that registered it ends.
class TRestoreHandler {
public:
    // Create it before registering the replacement: its destructor then undoes the registration on
    // every way out of the test, a failed ASSERT or an exception included. The registry is shared
    // by all tests in the process, so a replacement left behind would change the results of later
    // ones.
    explicit TRestoreHandler(TZipCompression method) : FMethod(method) {}
    ~TRestoreHandler() { RestoreBuiltInCompression(FMethod); }
    TRestoreHandler(const TRestoreHandler&) = delete;
    TRestoreHandler& operator=(const TRestoreHandler&) = delete;

private:
    TZipCompression FMethod;
};

// Has the signature of a registry factory and ignores the archive and the header, so the same
// function serves as both the compressing and the decompressing half of a pair. Entries made
// through it hold their bytes unchanged, which lets a test tell from the sizes that its own pair
// was used.
std::unique_ptr<platform::TStream> MakeStoredStream(platform::TStream& stream, const TZipFile&, const TZipHeader&)
{
    return std::make_unique<TStoredStream>(stream);
}

} // namespace

TEST(DeflateStream, EmptyInputIsTheTwoByteEmptyStream)
{
    // A block header of 3 bits and an end-of-block code of 7 bits make 10 bits, padded to two
    // bytes. Even an entry without content therefore has compressed data, and a decoder has to
    // read it to find the end.
    EXPECT_EQ(Deflate({}), (TBytes{0x03, 0x00}));
}

TEST(DeflateStream, RepeatedBytesShrinkAndRawInflateRestoresThemExactly)
{
    // One long run compresses to a small fraction: the limit below is 200000 / 100 = 2000 bytes.
    const TBytes input(200000, 'x');
    const TBytes compressed = Deflate(input);
    EXPECT_LT(compressed.size(), input.size() / 100);
    // Raw inflate from the very first byte to the very last: no zlib header before the
    // data and no Adler-32 trailer after it.
    std::size_t consumed = 0;
    EXPECT_EQ(ZlibRawInflate(compressed, input.size(), consumed), input);
    EXPECT_EQ(consumed, compressed.size());
}

TEST(DeflateStream, OutputIsWrittenInFullBlocksWithProgressAfterEach)
{
    const TBytes input = RandomBytes(300000, 7);
    TMemoryStream output;
    std::vector<std::int64_t> archiveSizes;
    std::vector<std::int64_t> consumed;
    // The sender is the compressor, whose position counts the uncompressed bytes taken so far,
    // while output.Size() counts the compressed bytes already written. Recording both at each call
    // shows that a block reaches the output before its report is made.
    TZCompressionStream compressor(output, zcDefault, -15, 8, Z_DEFAULT_STRATEGY, [&](platform::TStream& sender) {
        archiveSizes.push_back(output.Size());
        consumed.push_back(sender.Position());
    });
    compressor.WriteBuffer(input.data(), static_cast<std::int64_t>(input.size()));
    // Counted before Finish: four blocks are 262144 bytes, and the remaining 38000 or so do not
    // fill a fifth, so they stay in the compressor until Finish writes them.
    ASSERT_EQ(archiveSizes.size(), 4u); // 300000 incompressible bytes fill four 64 KiB blocks
    for (std::size_t i = 0; i < archiveSizes.size(); ++i)
        EXPECT_EQ(archiveSizes[i], static_cast<std::int64_t>((i + 1) * ZSTREAM_BUFFER_SIZE));
    // Only a non-decreasing order is required, since the compressor may fill two blocks of output
    // without taking new input between them.
    EXPECT_TRUE(std::is_sorted(consumed.begin(), consumed.end()));
    EXPECT_LE(consumed.back(), static_cast<std::int64_t>(input.size()));
    compressor.Finish();
    std::size_t used = 0;
    EXPECT_EQ(ZlibRawInflate(output.Bytes(), input.size(), used), input);
}

// Supplies the suffix of the parameterised test names, so each backend needs a distinct name made
// of letters, digits or underscores. The switch has no default, which lets a compiler point out an
// enumerator added later; zlib leaves through the break so that every path returns a value.
std::string InflateBackendName(TInflateBackend backend)
{
    switch (backend) {
    case TInflateBackend::ibIsal:
        return "isal";
    case TInflateBackend::ibLibdeflate:
        return "libdeflate";
    case TInflateBackend::ibZlib:
        break;
    }
    return "zlib";
}

// Backends left out of the build are dropped here, so the suite below runs only against decoders
// that can be created. The list is never empty as long as zlib is present, which the
// InflateBackends test checks.
std::vector<TInflateBackend> AvailableInflateBackends()
{
    std::vector<TInflateBackend> backends;
    for (TInflateBackend backend : {TInflateBackend::ibIsal, TInflateBackend::ibZlib, TInflateBackend::ibLibdeflate})
        if (IsInflateBackendAvailable(backend))
            backends.push_back(backend);
    return backends;
}

// The sizes of a header that tells the truth. The casts to 32 bits lose nothing as the test data
// is far below 4 GiB.
TInflateSizes SizesOf(const TBytes& compressed, const TBytes& data)
{
    return {static_cast<std::uint32_t>(compressed.size()), static_cast<std::uint32_t>(data.size())};
}

// Each case hands the backend the sizes a header would announce; the streaming backends
// take no notice of them.
class InflateStream : public ::testing::TestWithParam<TInflateBackend> {
protected:
    // Without a progress argument the decoder gets an empty callback, so the tests that pass none
    // also check that a decoder works without one.
    std::unique_ptr<platform::TStream> Inflater(platform::TStream& source, TInflateSizes sizes,
                                                TCodecProgress progress = {})
    {
        return MakeInflateStream(source, std::move(progress), GetParam(), sizes);
    }

    // True when these sizes have the data decoded as one buffer.
    bool DecodesWhole(TInflateSizes sizes) const
    {
        // The sum is made in 64 bits. In 32 bits, 100 compressed bytes and an announced size of
        // 0xFFFFFFFF would wrap round to 99 and seem to be within the limit. A sum equal to the
        // limit still counts as within it.
        return GetParam() == TInflateBackend::ibLibdeflate &&
               std::uint64_t{sizes.Compressed} + sizes.Uncompressed <= WholeBufferInflateLimit();
    }
};

// A decoder reads its input in blocks, so with data this small it takes in bytes of the next
// header too and has to move the source back over them. The prefix makes the data start at 17,
// which shows that the decoder works from the source's current position and not from 0.
TEST_P(InflateStream, StopsExactlyAfterTheCompressedDataWhenAnotherHeaderFollows)
{
    const TBytes data = RandomBytes(20000, 3); // compressed data well under 64 KiB
    const TBytes compressed = Deflate(data);
    const TBytes prefix(17, 0xAA);
    const TBytes nextHeader = {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00};
    TBytes archive = prefix;
    archive.insert(archive.end(), compressed.begin(), compressed.end());
    archive.insert(archive.end(), nextHeader.begin(), nextHeader.end());

    TMemoryStream source(archive);
    source.SetPosition(static_cast<std::int64_t>(prefix.size()));
    // The announced compressed size runs into the next header: what is read of it goes back.
    const auto inflater = Inflater(source, {static_cast<std::uint32_t>(compressed.size() + nextHeader.size()),
                                            static_cast<std::uint32_t>(data.size())});
    // Room for 5000 bytes more than the data: the read must stop because the Deflate stream ends,
    // not because the buffer is full.
    TBytes out(data.size() + 5000);
    const std::int64_t got = inflater->Read(out.data(), static_cast<std::int64_t>(out.size()));
    out.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(out, data);
    EXPECT_EQ(source.Position(), static_cast<std::int64_t>(prefix.size() + compressed.size()));
    EXPECT_EQ(inflater->Position(), static_cast<std::int64_t>(data.size()));
    // At the end of the data a further read gives 0 and no error, which is what the read loops in
    // the other tests rely on to stop.
    EXPECT_EQ(inflater->Read(out.data(), 10), 0);
}

TEST_P(InflateStream, CorruptDataIsADataError)
{
    // The three lowest bits of the first byte announce a last block of type 3, which the Deflate
    // format reserves, so each backend must refuse the data at once. The announced sizes are
    // small, so a whole-buffer decoder is tried on it as well.
    TMemoryStream source(TBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    const auto inflater = Inflater(source, {6, 100});
    TBytes out(100);
    EXPECT_THROW(inflater->Read(out.data(), 100), EZDecompressionError);
    // The first pair checks the type of the exception, this one its text. It takes a new source
    // and a new decoder because the first ones have already failed.
    TMemoryStream again(TBytes{0xFF, 0xFF, 0xFF, 0xFF});
    const auto second = Inflater(again, {4, 100});
    EXPECT_EQ(ErrorOf([&] { second->Read(out.data(), 100); }), "data error");
}

TEST_P(InflateStream, TruncatedDataDeliversFewerBytes)
{
    // Input that ends too early is not reported by an exception: Read returns fewer bytes than
    // asked for, and an exception here would fail the test. Callers that need the whole entry have
    // to compare the count themselves.
    const TBytes data = RandomBytes(5000, 11);
    TBytes compressed = Deflate(data);
    compressed.resize(compressed.size() / 2);
    TMemoryStream source(compressed);
    const auto inflater = Inflater(source, SizesOf(compressed, data));
    TBytes out(data.size());
    EXPECT_LT(inflater->Read(out.data(), static_cast<std::int64_t>(out.size())),
              static_cast<std::int64_t>(data.size()));
}

TEST_P(InflateStream, ReadsInSmallPiecesDeliverTheWholeData)
{
    const TBytes data = RandomBytes(700000, 21);
    const TBytes compressed = Deflate(data);
    TMemoryStream source(compressed);
    const auto inflater = Inflater(source, SizesOf(compressed, data));
    TBytes out;
    // 4099 does not divide the size of an input block or of the data, so reads end in the middle
    // of decoded runs and the last one is short: 170 full pieces make 696830 bytes and leave 3170.
    TBytes piece(4099);
    for (std::int64_t got; (got = inflater->Read(piece.data(), static_cast<std::int64_t>(piece.size()))) > 0;)
        out.insert(out.end(), piece.begin(), piece.begin() + got);
    EXPECT_EQ(out, data);
    // Nothing follows the data in this source, so a decoder that gave back bytes it had in fact
    // used would stop short of the end here.
    EXPECT_EQ(source.Position(), source.Size());
}

TEST_P(InflateStream, ProgressFollowsEachRefillWithTheBytesDeliveredBeforeIt)
{
    const TBytes data = RandomBytes(700000, 22); // incompressible: several input blocks
    const TBytes compressed = Deflate(data);
    TMemoryStream source(compressed);
    std::vector<std::int64_t> delivered;
    std::vector<std::int64_t> read;
    // Two positions are taken at each report: the decoder's, in delivered bytes, and the source's,
    // in compressed bytes read. The checks at the end of the test compare the first with the
    // starts of the reads and require the second to grow.
    const auto inflater = Inflater(source, SizesOf(compressed, data), [&](platform::TStream& sender) {
        delivered.push_back(sender.Position());
        read.push_back(source.Position());
    });
    TBytes out(data.size());
    std::vector<std::int64_t> before;
    for (std::int64_t done = 0; done < static_cast<std::int64_t>(out.size());) {
        // The start of each read is noted before the call, as the reports made during the call are
        // expected to carry exactly this position.
        before.push_back(done);
        const std::int64_t got = inflater->Read(out.data() + done, 100000);
        ASSERT_GT(got, 0);
        done += got;
    }
    EXPECT_EQ(out, data);
    // Decoded as one buffer, the data is reported once, after it was decoded whole.
    if (DecodesWhole(SizesOf(compressed, data)))
        ASSERT_EQ(delivered.size(), 1u);
    else
        ASSERT_GE(delivered.size(), 2u);
    // The first refill comes before anything has been delivered. With full reads the later starts
    // are 100000, 200000 and so on, so a refill halfway through the second read reports 100000 and
    // not the bytes decoded up to then.
    EXPECT_EQ(delivered.front(), 0);
    EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()));
    // A refill reports the position at the start of the read that made it.
    for (const std::int64_t position : delivered)
        EXPECT_NE(std::find(before.begin(), before.end(), position), before.end()) << position;
    // Each report follows a read of new input.
    EXPECT_TRUE(std::adjacent_find(read.begin(), read.end(), std::greater_equal<>()) == read.end());
    // The last report comes when the source has been read to its end, so no input is taken without
    // a report after it.
    EXPECT_EQ(read.back(), source.Size());
}

// The engine reads an entry through a window as long as its compressed size and takes a
// read asked for past the window's end as damage: a decoder must not ask for input once
// it holds the end of its data, however the reads fall.
TEST_P(InflateStream, AsksForNoInputBeyondTheEndOfItsData)
{
    // The read sizes put the end of the data in different places: exactly at the end of a single
    // read, in a last read of 17 bytes after three of 1 MiB, or in a last read of 90 bytes after
    // ten of 99991. The repeated byte gives very little input for much output, the short text
    // hardly any of either.
    const struct {
        const char* Name;
        TBytes Data;
        std::int64_t ReadSize;
    } cases[] = {
        {"random_in_one_read", RandomBytes(300000, 31), 300000},
        {"random_in_1MiB_reads", RandomBytes((3 << 20) + 17, 32), 1 << 20},
        {"random_in_odd_reads", RandomBytes(1000000, 33), 99991},
        {"repeated_byte_in_one_read", TBytes(2000000, 'r'), 2000000},
        {"short_text_in_one_read", TBytes{'a', 'b', 'c'}, 3},
    };
    for (const auto& c : cases) {
        const TBytes compressed = Deflate(c.Data);
        TMemoryStream archive(compressed);
        // The window is exactly as long as the compressed data, so a single request made after its
        // last byte has been read is recorded by ReadPastEnd.
        TBoundedStream window(archive, 0, static_cast<std::int64_t>(compressed.size()));
        const auto inflater = Inflater(window, SizesOf(compressed, c.Data));
        TBytes out(c.Data.size());
        for (std::int64_t done = 0; done < static_cast<std::int64_t>(out.size());) {
            const std::int64_t got =
                inflater->Read(out.data() + done, std::min<std::int64_t>(c.ReadSize, std::ssize(out) - done));
            ASSERT_GT(got, 0) << c.Name;
            done += got;
        }
        // All the data has been delivered, and this read asks for one byte more. A decoder that
        // had not noticed the end of the stream would now turn to its source for input, and the
        // check of ReadPastEnd would show it.
        std::uint8_t beyond = 0;
        EXPECT_EQ(inflater->Read(&beyond, 1), 0) << c.Name;
        EXPECT_EQ(out, c.Data) << c.Name;
        EXPECT_EQ(window.Remaining(), 0) << c.Name;
        EXPECT_FALSE(window.ReadPastEnd()) << c.Name;
    }
}

TEST_P(InflateStream, WritingIsAnInvalidOperation)
{
    // The source holds valid data, so the error can only come from the direction of the call and
    // not from the input.
    const TBytes compressed = Deflate({'a'});
    TMemoryStream source(compressed);
    const auto inflater = Inflater(source, SizesOf(compressed, {'a'}));
    char byte = 0;
    EXPECT_EQ(ErrorOf([&] { inflater->Write(&byte, 1); }), "Invalid ZStream operation!");
}

INSTANTIATE_TEST_SUITE_P(Backends, InflateStream, ::testing::ValuesIn(AvailableInflateBackends()),
                         [](const auto& info) { return InflateBackendName(info.param); });

TEST(InflateBackends, TheDefaultIsAvailableAndZlibAlwaysIs)
{
    EXPECT_TRUE(IsInflateBackendAvailable(DefaultInflateBackend()));
    EXPECT_TRUE(IsInflateBackendAvailable(StreamingInflateBackend()));
    // The streaming backend is the one compared with the whole-buffer decoder below, and must be
    // able to work in pieces when the sizes are over the limit. libdeflate needs all its input and
    // output in memory at once, so it cannot take that part.
    EXPECT_NE(StreamingInflateBackend(), TInflateBackend::ibLibdeflate);
    EXPECT_TRUE(IsInflateBackendAvailable(TInflateBackend::ibZlib));
    if (!IsInflateBackendAvailable(TInflateBackend::ibIsal)) {
        TMemoryStream source;
        // The missing backend is reported when the stream is made, not at the first read: nothing
        // is read here, and the source is empty.
        EXPECT_EQ(ErrorOf([&] { MakeInflateStream(source, {}, TInflateBackend::ibIsal); }),
                  "isa-l is not part of this build");
    }
    if (IsInflateBackendAvailable(TInflateBackend::ibLibdeflate)) {
        EXPECT_EQ(DefaultInflateBackend(), TInflateBackend::ibLibdeflate);
        // Both buffers of an entry stay within 8 MiB: the program's peak memory stays low.
        EXPECT_GT(WholeBufferInflateLimit(), 0u);
        EXPECT_LE(WholeBufferInflateLimit(), 8u << 20);
    } else {
        // With a limit of 0 no real entry counts as small enough to be decoded whole, since even
        // an empty one has two compressed bytes.
        EXPECT_EQ(WholeBufferInflateLimit(), 0u);
        TMemoryStream source;
        // The sizes add up to 2, over the limit of 0, and yet the call fails: a backend asked for
        // by name is not quietly replaced by the streaming one when the build lacks it.
        EXPECT_EQ(ErrorOf([&] { MakeInflateStream(source, {}, TInflateBackend::ibLibdeflate, TInflateSizes{2, 0}); }),
                  "libdeflate is not part of this build");
    }
}

// What one decoder made of an entry's window: the bytes it delivered (read in odd pieces),
// the error that stopped it, what it left of the window and whether it asked past its end.
struct TInflateOutcome {
    TBytes Data;
    std::string Error;
    std::int64_t Remaining = 0;
    bool ReadPastEnd = false;
    // Compares all the fields, in the order they are declared, so a field added later takes part
    // in the comparison of the decoders without further change.
    bool operator==(const TInflateOutcome&) const = default;
};

// Records the sizes of the reads asked of the stream below.
class TReadRecorder : public platform::TStream {
public:
    // Stands between a decoder and its window and passes everything on, seeks included, so that a
    // decoder can still give back input it did not use. It holds only a reference: the source has
    // to outlive it.
    explicit TReadRecorder(platform::TStream& source) : FSource(source) {}
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        // Noted before the read and with the size asked for, not the size received, so a request
        // that fails or is cut short by the window's end is still in the list.
        Asked.push_back(count);
        return FSource.Read(buffer, count);
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override { return FSource.Write(buffer, count); }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return FSource.Seek(offset, origin); }
    std::int64_t Size() override { return FSource.Size(); }

    std::vector<std::int64_t> Asked;

private:
    platform::TStream& FSource;
};

// Decodes through a chain: the decoder reads from the recorder, the recorder from the window and
// the window from the archive. windowLength may differ from the true length of the compressed
// data, which is how a wrong header is imitated. asked and progress are filled only when given;
// the reference run leaves them null.
TInflateOutcome InflateWindow(const TBytes& archive, std::int64_t windowLength, TInflateBackend backend,
                              TInflateSizes sizes, std::vector<std::int64_t>* asked = nullptr,
                              std::vector<std::int64_t>* progress = nullptr)
{
    TMemoryStream archiveStream(archive);
    TBoundedStream window(archiveStream, 0, windowLength);
    TReadRecorder recorder(window);
    const auto inflater = MakeInflateStream(
        recorder,
        [progress](platform::TStream& sender) {
            if (progress)
                progress->push_back(sender.Position());
        },
        backend, sizes);
    TInflateOutcome outcome;
    TBytes piece(4099);
    // The loop runs inside ErrorOf so that an exception ends it but not the function. Pieces added
    // before the error stay in Data, so two decoders that fail with the same message but after
    // different amounts of data still compare as different.
    outcome.Error = ErrorOf([&] {
        for (std::int64_t got; (got = inflater->Read(piece.data(), static_cast<std::int64_t>(piece.size()))) > 0;)
            outcome.Data.insert(outcome.Data.end(), piece.begin(), piece.begin() + got);
    });
    // Taken from the window and not from the recorder, after the last read, so input the decoder
    // has given back by then counts as remaining.
    outcome.Remaining = window.Remaining();
    outcome.ReadPastEnd = window.ReadPastEnd();
    if (asked)
        *asked = recorder.Asked;
    return outcome;
}

// The whole-buffer decoder against the streaming decoder the build would otherwise use,
// over the same window of an archive and headers that tell the truth or lie: whatever the
// header says, both end alike (the same bytes, error, leftover and overreach), and the
// whole buffer is tried only when the announced sizes are within the limit.
TEST(WholeBufferInflate, EndsAsTheStreamingDecoderDoesWhateverTheHeaderSays)
{
    if (!IsInflateBackendAvailable(TInflateBackend::ibLibdeflate))
        GTEST_SKIP() << "libdeflate is not part of this build";
    const std::uint64_t limit = WholeBufferInflateLimit();
    const TBytes text = [] {
        TBytes bytes;
        // The changing numbers keep the rows from being plain repeats: row 2 ends in 838, since 2
        // * 7919 = 15838. The text still compresses well, unlike the random data. The loop ends
        // with the first row that reaches 150000 bytes, so the exact size is taken from the
        // result.
        for (int line = 0; bytes.size() < 150000; ++line) {
            const std::string row = "linha " + std::to_string(line) + " valor " + std::to_string(line * 7919 % 1000) + "\n";
            bytes.insert(bytes.end(), row.begin(), row.end());
        }
        return bytes;
    }();
    // Just over the limit by the smallest margin: with a limit of 8 MiB the data has 4194305
    // bytes, and with a compressed size no smaller the sum is at least 8388610, two above 8388608.
    const TBytes overLimit = RandomBytes(static_cast<std::size_t>(limit / 2) + 1, 41); // compresses to no less
    // Added after the compressed data of every case. It normally lies outside the window; the case
    // of trailing bytes widens the window to take it in, and a decoder then has to leave all of it
    // unread.
    const TBytes trailer = {0x50, 0x4B, 0x01, 0x02, 0x14, 0x00, 0x0A};
    const auto damaged = [](TBytes bytes) {
        // Changes eight bytes a third of the way in, leaving the start intact, so decoders may
        // deliver good data before they meet the damage and must agree on how much. The input
        // needs at least 11 bytes for the range to fit.
        for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 8; ++i)
            bytes[i] ^= 0x5A;
        return bytes;
    };
    // The offsets turn a truthful header into a wrong one, and an offset of 0 keeps the true size.
    // In the last case the announced size is 0xFFFFFFFF: added to the compressed size in 32 bits
    // it would wrap to a small number, so the case also checks that the limit is compared with a
    // wider sum.
    const struct {
        const char* Name;
        TBytes Data;
        std::function<TBytes(TBytes)> Damage; // of the compressed bytes, when set
        std::int64_t CompressedOff;           // header's compressed size minus the true one
        std::int64_t UncompressedOff;         // header's size minus the true one
        bool WholeTried;
    } cases[] = {
        {"truthful_text", text, {}, 0, 0, true},
        {"truthful_random", RandomBytes(100000, 42), {}, 0, 0, true},
        {"zero_length_entry", {}, {}, 0, 0, true},
        {"header_says_fewer_bytes", text, {}, 0, -1, true},
        {"header_says_more_bytes", text, {}, 0, +1, true},
        {"header_says_no_bytes", text, {}, 0, -static_cast<std::int64_t>(text.size()), true},
        {"trailing_bytes_after_the_data", text, {}, +static_cast<std::int64_t>(trailer.size()), 0, true},
        {"compressed_size_one_short", text, {}, -1, 0, true},
        {"damaged_data", text, damaged, 0, 0, true},
        {"sizes_over_the_limit", overLimit, {}, 0, 0, false},
        {"header_says_4_GiB", text, {}, 0, 0xFFFFFFFFll - static_cast<std::int64_t>(text.size()), false},
    };
    for (const auto& c : cases) {
        TBytes compressed = Deflate(c.Data);
        if (c.Damage)
            compressed = c.Damage(compressed);
        TBytes archive = compressed;
        archive.insert(archive.end(), trailer.begin(), trailer.end());
        // The window follows the header, not the data: +7 takes in the trailer, and -1 leaves the
        // last compressed byte outside although the archive still holds it.
        const std::int64_t window = std::ssize(compressed) + c.CompressedOff;
        const TInflateSizes sizes{static_cast<std::uint32_t>(window),
                                  static_cast<std::uint32_t>(std::ssize(c.Data) + c.UncompressedOff)};
        std::vector<std::int64_t> asked;
        std::vector<std::int64_t> progress;
        const TInflateOutcome whole =
            InflateWindow(archive, window, TInflateBackend::ibLibdeflate, sizes, &asked, &progress);
        // The reference result. This backend ignores the sizes, so a false header affects it only
        // through the length of the window.
        const TInflateOutcome streaming = InflateWindow(archive, window, StreamingInflateBackend(), sizes);
        EXPECT_TRUE(whole == streaming) << c.Name << ": " << whole.Error << " / " << streaming.Error << ", "
                                        << whole.Data.size() << " / " << streaming.Data.size() << " bytes, "
                                        << whole.Remaining << " / " << streaming.Remaining << " left";
        // The whole buffer is one read of the announced compressed size.
        ASSERT_FALSE(asked.empty()) << c.Name;
        // Holds in both directions: a first request for exactly the announced compressed size must
        // be there when the whole buffer is to be tried, and must be absent when it is not. For
        // the two cases marked false this needs a compressed size that differs from the streaming
        // decoder's first request.
        EXPECT_EQ(asked.front() == sizes.Compressed, c.WholeTried) << c.Name;
        // Only where the window holds all the data, the announced size is right and nothing is
        // damaged must the whole-buffer attempt succeed by itself. The other cases are held to the
        // streaming result alone, however many reads it takes.
        if (c.WholeTried && c.CompressedOff >= 0 && c.UncompressedOff == 0 && !c.Damage) {
            EXPECT_EQ(whole.Data, c.Data) << c.Name;
            EXPECT_EQ(asked.size(), 1u) << c.Name << ": the data decoded whole needs no second read";
            // The single report carries 0 because it gives the position at the start of the read,
            // before any of the decoded bytes have been handed out.
            EXPECT_EQ(progress, std::vector<std::int64_t>{0}) << c.Name << ": one report, after decoding";
        }
    }
}

// Each thread keeps the whole-buffer decoder's buffers for its next entry: entries read
// side by side, in turns, still give each its own bytes, larger entries after smaller ones
// and the other way round.
TEST(WholeBufferInflate, EntriesReadInTurnsOnOneThreadEachGiveTheirOwnBytes)
{
    if (!IsInflateBackendAvailable(TInflateBackend::ibLibdeflate))
        GTEST_SKIP() << "libdeflate is not part of this build";
    // Large, small, then medium: a buffer kept from one entry is at times too small and at times
    // larger than needed for the next.
    const std::vector<TBytes> entries = {RandomBytes(300000, 51), RandomBytes(20000, 52), RandomBytes(200000, 53)};
    std::vector<TBytes> compressed;
    // The decoders go on reading from these sources after the vector has grown, so each source is
    // held by pointer and keeps its address. Declared before the decoders, the sources are also
    // destroyed after them.
    std::vector<std::unique_ptr<TMemoryStream>> sources;
    std::vector<std::unique_ptr<platform::TStream>> inflaters;
    for (const TBytes& entry : entries) {
        compressed.push_back(Deflate(entry));
        sources.push_back(std::make_unique<TMemoryStream>(compressed.back()));
        const TInflateSizes sizes{static_cast<std::uint32_t>(compressed.back().size()),
                                  static_cast<std::uint32_t>(entry.size())};
        inflaters.push_back(MakeInflateStream(*sources.back(), {}, TInflateBackend::ibLibdeflate, sizes));
    }
    std::vector<TBytes> read(entries.size());
    TBytes piece(7001);
    // One piece from each entry per round, until a round in which none gives a byte. With full
    // reads the entry of 20000 bytes ends in the third round and the one of 300000 in the 43rd, so
    // finished decoders are asked again many times and must keep answering 0.
    for (bool more = true; more;) {
        more = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::int64_t got = inflaters[i]->Read(piece.data(), std::ssize(piece));
            read[i].insert(read[i].end(), piece.begin(), piece.begin() + got);
            more |= got > 0;
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(read[i], entries[i]) << "entry " << i;
}

// Seeking to the start is refused even though nothing has been written and the stream is already
// there: the request itself is invalid, whatever the distance.
TEST(CodecStreams, OperationsOutsideTheirDirectionAreInvalid)
{
    TMemoryStream sink;
    TZCompressionStream compressor(sink, zcDefault, -15);
    TMemoryStream source(Deflate({'a'}));
    TZDecompressionStream inflater(source, -15);
    char byte = 0;
    const struct {
        const char* Operation;
        std::function<void()> Action;
    } cases[] = {
        {"seek compress stream to end", [&] { compressor.Seek(0, TSeekOrigin::soEnd); }},
        {"seek compress stream to start", [&] { compressor.Seek(0, TSeekOrigin::soBeginning); }},
        {"read compress stream", [&] { compressor.Read(&byte, 1); }},
        {"write decompress stream", [&] { inflater.Write(&byte, 1); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.Action), "Invalid ZStream operation!") << c.Operation;
    // Asking for the position stays allowed, and the refused calls have not moved it.
    EXPECT_EQ(compressor.Position(), 0);
}

TEST(CompressionRegistry, BuiltInMethodsAreStoredAndDeflate)
{
    EXPECT_TRUE(IsCompressionRegistered(zcStored));
    EXPECT_TRUE(IsCompressionRegistered(zcDeflate));
    EXPECT_FALSE(IsCompressionRegistered(zcLZMA));
    TMemoryStream archive;
    // The factories get an archive that was never opened and an empty header, enough for the
    // built-in ones to make their streams.
    TZipFile zip;
    EXPECT_TRUE(dynamic_cast<TStoredStream*>(CompressionHandler(zcStored).Compress(archive, zip, {}).get()));
    EXPECT_TRUE(dynamic_cast<TZCompressionStream*>(CompressionHandler(zcDeflate).Compress(archive, zip, {}).get()));
    EXPECT_TRUE(IsBuiltInCompression(zcStored));
    EXPECT_TRUE(IsBuiltInCompression(zcDeflate));
    // Method 8 decompresses with the fastest Inflate the build has: raw Deflate back to its
    // bytes, the input left right after the data.
    const TBytes data = RandomBytes(100000, 4);
    TBytes compressed = Deflate(data);
    // One byte that does not belong to the Deflate data. The position is checked after the read
    // that finds the end, so that read must not swallow the byte either.
    compressed.push_back(0x50);
    TMemoryStream deflated(compressed);
    const auto inflater = CompressionHandler(zcDeflate).Decompress(deflated, zip, {});
    TBytes out(data.size());
    inflater->ReadBuffer(out.data(), static_cast<std::int64_t>(out.size()));
    EXPECT_EQ(out, data);
    EXPECT_EQ(inflater->Read(out.data(), 1), 0);
    EXPECT_EQ(deflated.Position(), deflated.Size() - 1);
    EXPECT_EQ(ErrorOf([] { CompressionHandler(zcLZMA); }), "Item not found");
}

TEST(CompressionRegistry, RegisteringDeflateAgainReplacesThePair)
{
    // The replacement stores instead of compressing, under the number of Deflate. The counter
    // shows that the factory ran once for the one entry, and the sizes show that its stream, not
    // the built-in one, wrote the data.
    const TRestoreHandler restore(zcDeflate);
    int made = 0;
    RegisterCompressionHandler(
        zcDeflate,
        [&made](platform::TStream& stream, const TZipFile& zip, const TZipHeader& item) {
            ++made;
            return MakeStoredStream(stream, zip, item);
        },
        MakeStoredStream);
    TMemoryStream archive;
    TZipFile zip;
    zip.Open(archive, zmWrite);
    zip.Add(TBytes{'p', 'l', 'a', 'i', 'n'}, "a.txt", zcDeflate);
    // A copy made while the archive is open, so the checks after Close do not depend on what the
    // archive still holds.
    const TZipHeader header = zip.FileInfo(0);
    zip.Close();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(header.CompressionMethod, zcDeflate);
    EXPECT_EQ(header.CompressedSize, 5u); // the replacement stores the bytes as they are
    // The entry's data begins after the fixed part of the local header and the five bytes of the
    // name "a.txt", and its first byte is the plain 'p'.
    EXPECT_EQ(archive.Bytes()[LOCALHEADER_SIZE + 5], 'p');
}

TEST(CompressionRegistry, RegisteringBzip2MakesItAddable)
{
    const TRestoreHandler restore(zcBZIP2);
    TMemoryStream archive;
    TZipFile zip;
    zip.Open(archive, zmWrite);
    // Fails before the method is registered, and the archive must remain usable: the entry added
    // afterwards is number 0, so the refused one has left no trace in the list.
    EXPECT_EQ(ErrorOf([&] { zip.Add(TBytes{'x'}, "x.bz2", zcBZIP2); }),
              "Support for compression method not registered: BZIP2");
    RegisterCompressionHandler(zcBZIP2, MakeStoredStream, MakeStoredStream);
    EXPECT_TRUE(IsCompressionRegistered(zcBZIP2));
    zip.Add(TBytes{'x'}, "x.bz2", zcBZIP2);
    EXPECT_EQ(zip.FileInfo(0).CompressionMethod, zcBZIP2);
}

TEST(CompressionRegistry, CoreAddWithAnUnregisteredMethodFailsWithItemNotFound)
{
    TMemoryStream archive;
    TZipFile zip;
    zip.Open(archive, zmWrite);
    TZipHeader header;
    header.CompressionMethod = zcLZMA;
    header.FileName = {'a'};
    TMemoryStream data(TBytes{'d'});
    // This overload, which takes a stream and a header, gives the registry's own message and not
    // the one about support for a compression method seen in the test above: here the failure
    // comes from the lookup of the codec.
    EXPECT_EQ(ErrorOf([&] { zip.Add(data, header); }), "Item not found");
    EXPECT_EQ(zip.FileCount(), 0);
    zip.Close();
    // The local header written before the lookup is cut off: only the end record is left.
    EXPECT_EQ(archive.Size(), static_cast<std::int64_t>(ENDOFHEADER_SIZE));
}

TEST(CompressionRegistry, CoreAddPicksTheCodecByTheMethodsLowByte)
{
    TMemoryStream archive;
    TZipFile zip;
    zip.Open(archive, zmWrite);
    TZipHeader header;
    // The low byte selects the stored codec, while the upper byte is one that the lookup has to
    // ignore. The entry must keep the full value, and a compressed size of 4 for "data" shows that
    // the bytes were stored.
    header.CompressionMethod = 0x0100 | zcStored;
    header.FileName = {'a'};
    TMemoryStream data(TBytes{'d', 'a', 't', 'a'});
    zip.Add(data, header);
    ASSERT_EQ(zip.FileCount(), 1);
    EXPECT_EQ(zip.FileInfo(0).CompressionMethod, 0x0100 | zcStored);
    EXPECT_EQ(zip.FileInfo(0).CompressedSize, 4u);
}

TEST(CompressionRegistry, ACallersPairIsNotBuiltInUntilTheBuiltInOneIsRestored)
{
    {
        // The inner block ends the guard's life before the checks that follow it, so they see the
        // registry after the restoring.
        const TRestoreHandler restore(zcDeflate);
        // Even the built-in factories, registered by a caller, are the caller's.
        const TCompressionHandler builtIn = CompressionHandler(zcDeflate);
        RegisterCompressionHandler(zcDeflate, builtIn.Compress, builtIn.Decompress);
        EXPECT_FALSE(IsBuiltInCompression(zcDeflate));
        EXPECT_TRUE(IsBuiltInCompression(zcStored));
    }
    EXPECT_TRUE(IsBuiltInCompression(zcDeflate));
    {
        const TRestoreHandler restore(zcBZIP2);
        RegisterCompressionHandler(zcBZIP2, MakeStoredStream, MakeStoredStream);
        EXPECT_FALSE(IsBuiltInCompression(zcBZIP2));
    }
    // BZIP2 has no built-in pair to go back to, so restoring it removes the registration
    // altogether.
    EXPECT_FALSE(IsCompressionRegistered(zcBZIP2));
    EXPECT_FALSE(IsBuiltInCompression(zcBZIP2));
}

// A caller's method 8 gets every entry: adding one file after another (not the packing
// threads) and reading (not the faster Inflate).
TEST(CompressionRegistry, ACallersDeflateIsUsedForAddingFilesAndForReading)
{
    const TRestoreHandler restore(zcDeflate);
    int compressors = 0;
    int decompressors = 0;
    RegisterCompressionHandler(
        zcDeflate,
        [&compressors](platform::TStream& stream, const TZipFile& zip, const TZipHeader& item) {
            ++compressors;
            return MakeStoredStream(stream, zip, item);
        },
        [&decompressors](platform::TStream& stream, const TZipFile& zip, const TZipHeader& item) {
            ++decompressors;
            return MakeStoredStream(stream, zip, item);
        });
    const testing_support::TTempDir dir;
    // Each size shows something: 3 MiB is data of some bulk, a run of 1000 equal bytes would
    // shrink under real Deflate, and the empty file would take two bytes there but takes none
    // here.
    const std::vector<TBytes> contents = {RandomBytes(3 << 20, 5), TBytes(1000, 'a'), TBytes{}};
    std::vector<std::string> files;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        files.push_back(dir / (std::to_string(i) + ".bin"));
        testing_support::WriteFileBytes(files.back(), contents[i]);
    }
    TMemoryStream archive;
    TZipFile zip;
    zip.Open(archive, zmWrite);
    zip.AddFiles(files, zcDeflate);
    // One compressor for each file, the empty one included.
    EXPECT_EQ(compressors, 3);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        EXPECT_EQ(zip.FileInfo(static_cast<int>(i)).CompressionMethod, zcDeflate);
        EXPECT_EQ(zip.FileInfo(static_cast<int>(i)).CompressedSize, contents[i].size()) << "stored as they are";
    }
    zip.Close();

    archive.SetPosition(0);
    zip.Open(archive, zmRead);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        TZipHeader local;
        const auto data = zip.Read(static_cast<int>(i), local);
        TBytes out(contents[i].size());
        // The empty entry has nothing to ask for, but its stream has been made by then, which is
        // why the count below is 3 and not 2.
        if (!out.empty())
            data->ReadBuffer(out.data(), static_cast<std::int64_t>(out.size()));
        EXPECT_EQ(out, contents[i]);
    }
    EXPECT_EQ(decompressors, 3);
}

// Factories registered with a progress callback report through it, as the built-in ones do:
// a block of compressed output while adding, a refill of the input while extracting.
TEST(CompressionRegistry, ACallersCodecReportsProgressThroughTheCallbackItIsGiven)
{
    // Unlike RegisterCompressionHandler, RegisterCompressionCodec takes factories with a fourth
    // argument, the callback to report through. A factory has to hand it on to its stream, or the
    // archive's OnProgress would hear nothing of the blocks.
    const TRestoreHandler restore(zcDeflate);
    RegisterCompressionCodec(
        zcDeflate,
        [](platform::TStream& stream, const TZipFile&, const TZipHeader&, const TCodecProgress& progress) {
            return std::make_unique<TZCompressionStream>(stream, zcFastest, -15, 8, Z_DEFAULT_STRATEGY, progress);
        },
        [](platform::TStream& stream, const TZipFile&, const TZipHeader&, const TCodecProgress& progress) {
            // zlib is in every build and decodes in a streaming way, so the number of reports does
            // not depend on which faster backends are present. No sizes are passed, as this
            // backend takes no notice of them.
            return MakeInflateStream(stream, progress, TInflateBackend::ibZlib);
        });
    const TBytes content = RandomBytes(500000, 8);
    std::vector<std::int64_t> positions;
    TMemoryStream archive;
    TZipFile zip;
    zip.SetOnProgress([&](TZipFile&, const std::string&, const TZipHeader&, std::int64_t position) {
        positions.push_back(position);
    });
    zip.Open(archive, zmWrite);
    zip.Add(content, "big.bin");
    // 500000 bytes that do not compress fill 7 blocks of 65536, which is 458752 bytes, and the end
    // of the entry adds the eighth report.
    ASSERT_GE(positions.size(), 8u); // seven full 64 KiB blocks of output, and the end
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(positions.back(), static_cast<std::int64_t>(content.size()));
    zip.Close();

    // Emptied so that the counts below cover the reading alone; the callback set on the archive
    // stays in place when it is closed and opened again.
    positions.clear();
    archive.SetPosition(0);
    zip.Open(archive, zmRead);
    TZipHeader local;
    const auto data = zip.Read(0, local);
    TBytes out(content.size());
    data->ReadBuffer(out.data(), static_cast<std::int64_t>(out.size()));
    EXPECT_EQ(out, content);
    // Seven full blocks of input and a shorter last one. A report may carry the position at the
    // start of the read that caused it, so values can repeat, and the order check below allows
    // that.
    EXPECT_GE(positions.size(), 8u); // one per 64 KiB of compressed input
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}
