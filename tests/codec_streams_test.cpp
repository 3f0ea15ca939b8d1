// The codec streams (stored, raw Deflate and Inflate) and the registry of compression
// methods that the archive object takes them from.
#include "platform/errors.h"
#include "platform/memory_stream.h"
#include "zip/codecs/compression_registry.h"
#include "zip/codecs/stored_stream.h"
#include "zip/codecs/zcompression_stream.h"
#include "zip/codecs/zdecompression_stream.h"
#include "zip/format/zip_exception.h"
#include "zip/archive/zip_file.h"
#include "zip/codecs/zlib_errors.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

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
    TBytes output(expectedSize + 1);
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    consumed = compressed.size() - stream.avail_in;
    output.resize(stream.total_out);
    inflateEnd(&stream);
    return output;
}

// Puts a method's pair back when a test that replaced it ends.
class TRestoreHandler {
public:
    explicit TRestoreHandler(TZipCompression method) : FMethod(method), FSaved(CompressionHandler(method)) {}
    ~TRestoreHandler() { RegisterCompressionHandler(FMethod, FSaved.Compress, FSaved.Decompress); }

private:
    TZipCompression FMethod;
    TCompressionHandler FSaved;
};

std::unique_ptr<platform::TStream> MakeStoredStream(platform::TStream& stream, const TZipFile&, const TZipHeader&)
{
    return std::make_unique<TStoredStream>(stream);
}

} // namespace

TEST(DeflateStream, EmptyInputIsTheTwoByteEmptyStream)
{
    EXPECT_EQ(Deflate({}), (TBytes{0x03, 0x00}));
}

TEST(DeflateStream, RepeatedBytesShrinkAndRawInflateRestoresThemExactly)
{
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
    TZCompressionStream compressor(output, zcDefault, -15);
    std::vector<std::int64_t> archiveSizes;
    std::vector<std::int64_t> consumed;
    compressor.OnProgress = [&](platform::TStream& sender) {
        archiveSizes.push_back(output.Size());
        consumed.push_back(sender.Position());
    };
    compressor.WriteBuffer(input.data(), static_cast<std::int64_t>(input.size()));
    ASSERT_EQ(archiveSizes.size(), 4u); // 300000 incompressible bytes fill four 64 KiB blocks
    for (std::size_t i = 0; i < archiveSizes.size(); ++i)
        EXPECT_EQ(archiveSizes[i], static_cast<std::int64_t>((i + 1) * ZSTREAM_BUFFER_SIZE));
    EXPECT_TRUE(std::is_sorted(consumed.begin(), consumed.end()));
    EXPECT_LE(consumed.back(), static_cast<std::int64_t>(input.size()));
    compressor.Finish();
    std::size_t used = 0;
    EXPECT_EQ(ZlibRawInflate(output.Bytes(), input.size(), used), input);
}

TEST(InflateStream, StopsExactlyAfterTheCompressedDataWhenAnotherHeaderFollows)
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
    TZDecompressionStream inflater(source, -15);
    TBytes out(data.size() + 5000);
    const std::int64_t got = inflater.Read(out.data(), static_cast<std::int64_t>(out.size()));
    out.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(out, data);
    EXPECT_EQ(source.Position(), static_cast<std::int64_t>(prefix.size() + compressed.size()));
    EXPECT_EQ(inflater.Position(), static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(inflater.Read(out.data(), 10), 0);
}

TEST(InflateStream, CorruptDataIsADataError)
{
    TMemoryStream source(TBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    TZDecompressionStream inflater(source, -15);
    TBytes out(100);
    EXPECT_THROW(inflater.Read(out.data(), 100), EZDecompressionError);
    TMemoryStream again(TBytes{0xFF, 0xFF, 0xFF, 0xFF});
    TZDecompressionStream second(again, -15);
    EXPECT_EQ(ErrorOf([&] { second.Read(out.data(), 100); }), "data error");
}

TEST(InflateStream, TruncatedDataDeliversFewerBytes)
{
    const TBytes data = RandomBytes(5000, 11);
    TBytes compressed = Deflate(data);
    compressed.resize(compressed.size() / 2);
    TMemoryStream source(compressed);
    TZDecompressionStream inflater(source, -15);
    TBytes out(data.size());
    EXPECT_LT(inflater.Read(out.data(), static_cast<std::int64_t>(out.size())),
              static_cast<std::int64_t>(data.size()));
}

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
    EXPECT_EQ(compressor.Position(), 0);
}

TEST(CompressionRegistry, BuiltInMethodsAreStoredAndDeflate)
{
    EXPECT_TRUE(IsCompressionRegistered(zcStored));
    EXPECT_TRUE(IsCompressionRegistered(zcDeflate));
    EXPECT_FALSE(IsCompressionRegistered(zcLZMA));
    TMemoryStream archive;
    TZipFile zip;
    EXPECT_TRUE(dynamic_cast<TStoredStream*>(CompressionHandler(zcStored).Compress(archive, zip, {}).get()));
    EXPECT_TRUE(dynamic_cast<TZCompressionStream*>(CompressionHandler(zcDeflate).Compress(archive, zip, {}).get()));
    EXPECT_TRUE(dynamic_cast<TZDecompressionStream*>(CompressionHandler(zcDeflate).Decompress(archive, zip, {}).get()));
    EXPECT_EQ(ErrorOf([] { CompressionHandler(zcLZMA); }), "Item not found");
}

TEST(CompressionRegistry, RegisteringDeflateAgainReplacesThePair)
{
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
    const TZipHeader header = zip.FileInfo(0);
    zip.Close();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(header.CompressionMethod, zcDeflate);
    EXPECT_EQ(header.CompressedSize, 5u); // the replacement stores the bytes as they are
    EXPECT_EQ(archive.Bytes()[LOCALHEADER_SIZE + 5], 'p');
}

TEST(CompressionRegistry, RegisteringBzip2MakesItAddable)
{
    TMemoryStream archive;
    TZipFile zip;
    zip.Open(archive, zmWrite);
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
    header.CompressionMethod = 0x0100 | zcStored;
    header.FileName = {'a'};
    TMemoryStream data(TBytes{'d', 'a', 't', 'a'});
    zip.Add(data, header);
    ASSERT_EQ(zip.FileCount(), 1);
    EXPECT_EQ(zip.FileInfo(0).CompressionMethod, 0x0100 | zcStored);
    EXPECT_EQ(zip.FileInfo(0).CompressedSize, 4u);
}
