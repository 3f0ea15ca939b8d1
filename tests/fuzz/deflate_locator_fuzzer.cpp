// Compares the block locator with zlib's inflate on arbitrary input. The first byte picks
// what the rest becomes: the bytes themselves as a raw Deflate stream (mostly corrupt), or
// the bytes compressed by zlib (a level and strategy) or libdeflate (a level) and then,
// perhaps, one bit flipped or the stream cut (nearly valid streams, where the two are most
// likely to part). Where zlib reads a complete stream the locator must give the same final
// block and end; where zlib refuses it the locator must raise "data error". A valid stream
// made joinable and closed with a final empty block must inflate to the input again.
#include "support/zlib_final_block.h"
#include "zip/codecs/backends/libdeflate_deflate.h"
#include "zip/codecs/deflate_block_locator.h"
#include "zip/codecs/deflate_chunk_compressor.h"
#include "zip/codecs/zlib_errors.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "locator and zlib disagree: %s\n", what);
    std::abort();
}

TBytes DeflateWithZlib(const std::uint8_t* data, std::size_t size, int level, int strategy)
{
    z_stream deflater{};
    if (deflateInit2(&deflater, level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
        std::abort();
    TBytes stream(deflateBound(&deflater, static_cast<uLong>(size)) + 16);
    deflater.next_in = const_cast<Bytef*>(data);
    deflater.avail_in = static_cast<uInt>(size);
    deflater.next_out = stream.data();
    deflater.avail_out = static_cast<uInt>(stream.size());
    if (deflate(&deflater, Z_FINISH) != Z_STREAM_END)
        std::abort();
    stream.resize(deflater.total_out);
    deflateEnd(&deflater);
    return stream;
}

// Inflates the stream and compares it with the data.
void CheckInflates(const TBytes& stream, const std::uint8_t* data, std::size_t size)
{
    z_stream inflater{};
    if (inflateInit2(&inflater, -15) != Z_OK)
        std::abort();
    TBytes out(size + 1);
    inflater.next_in = const_cast<Bytef*>(stream.data());
    inflater.avail_in = static_cast<uInt>(stream.size());
    inflater.next_out = out.data();
    inflater.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&inflater, Z_FINISH);
    const bool same = result == Z_STREAM_END && inflater.total_out == size &&
                      (size == 0 || std::equal(data, data + size, out.begin()));
    inflateEnd(&inflater);
    if (!same)
        Fail("a joinable stream does not inflate to its data");
}

// The stream in a buffer of exactly its size, so that the sanitizer sees any read past it.
void Compare(const TBytes& stream)
{
    const std::size_t size = stream.size();
    const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size == 0 ? 1 : size]);
    std::copy(stream.begin(), stream.end(), exact.get());
    const auto expected = testing_support::ZlibFinalBlock(size == 0 ? nullptr : exact.get(), size);
    try {
        const zip::TFinalBlockBits found = zip::LocateFinalBlock(exact.get(), size);
        if (!expected)
            Fail("the locator accepts a stream that zlib refuses");
        if (found.Start != expected->Start || found.End != expected->End)
            Fail("different positions");
    } catch (const zip::EZCompressionError&) {
        if (expected)
            Fail("the locator refuses a stream that zlib reads");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint8_t mode = data[0];
    const std::uint16_t damage = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
    const std::uint8_t* rest = data + 3;
    const std::size_t restSize = size - 3;
    if ((mode & 3) == 0) {
        Compare(TBytes(rest, rest + restSize));
        return 0;
    }
    TBytes stream;
    if ((mode & 3) == 1 || !zip::LibdeflateBuilt()) {
        const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE};
        stream = DeflateWithZlib(rest, restSize, (mode >> 2) % 10, strategies[(mode >> 6) & 3]);
    } else {
        zip::MakeLibdeflateDeflater(1 + (mode >> 2) % 12)->Deflate(rest, restSize, stream);
    }
    if ((mode & 3) == 3 && !stream.empty()) {
        // One bit flipped, or the stream cut, where the damage field says.
        if ((damage & 1) != 0)
            stream[(damage >> 4) % stream.size()] ^= static_cast<std::uint8_t>(1u << ((damage >> 1) & 7));
        else
            stream.resize((damage >> 1) % stream.size());
        Compare(stream);
        return 0;
    }
    Compare(stream);
    zip::MakeDeflateStreamJoinable(stream);
    const std::uint8_t finalEmptyStoredBlock[] = {0x01, 0x00, 0x00, 0xFF, 0xFF};
    stream.insert(stream.end(), std::begin(finalEmptyStoredBlock), std::end(finalEmptyStoredBlock));
    CheckInflates(stream, rest, restSize);
    return 0;
}
