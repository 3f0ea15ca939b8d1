#include "zip/codecs/deflate_chunk_compressor.h"

#include "zip/codecs/backends/libdeflate_deflate.h"
#include "zip/codecs/deflate_block_locator.h"
#include "zip/codecs/raw_deflate.h"
#include "zip/codecs/zlib_errors.h"

#include <zlib.h>

namespace zip {

namespace {

// The empty stored block that ends a joinable piece: length 0 and its complement.
constexpr std::uint8_t EMPTY_STORED_BLOCK_LENGTHS[] = {0x00, 0x00, 0xFF, 0xFF};
// What zlib writes for no input: one final fixed-code block holding only its end code.
constexpr std::uint8_t EMPTY_DEFLATE_STREAM[] = {0x03, 0x00};

} // namespace

void MakeDeflateStreamJoinable(platform::TBytes& stream)
{
    const TFinalBlockBits bits = LocateFinalBlock(stream.data(), stream.size());
    stream[bits.Start / 8] &= static_cast<std::uint8_t>(~(1u << (bits.Start % 8)));
    // The stored block's three header bits (not final, type 00) follow the last block at
    // once, then padding to the byte boundary, then its lengths.
    stream.resize((bits.End + 7) / 8);
    const unsigned endBit = bits.End % 8;
    if (endBit != 0)
        stream.back() &= static_cast<std::uint8_t>((1u << endBit) - 1);
    if (endBit == 0 || endBit > 8 - 3)
        stream.push_back(0);
    stream.insert(stream.end(), std::begin(EMPTY_STORED_BLOCK_LENGTHS), std::end(EMPTY_STORED_BLOCK_LENGTHS));
}

TDeflateBackend DefaultDeflateBackend()
{
    return LibdeflateBuilt() ? TDeflateBackend::dbLibdeflate : TDeflateBackend::dbZlib;
}

bool IsDeflateBackendAvailable(TDeflateBackend backend)
{
    return backend == TDeflateBackend::dbZlib || LibdeflateBuilt();
}

struct TDeflateChunkCompressor::TState {
    explicit TState(TDeflateBackend backend)
    {
        if (backend == TDeflateBackend::dbLibdeflate) {
            WholeBuffer = MakeLibdeflateDeflater();
            return;
        }
        ZCheck<EZCompressionError>(deflateInit2(&Zlib, Z_DEFAULT_COMPRESSION, Z_DEFLATED, RAW_DEFLATE_WINDOW_BITS,
                                                DEFLATE_MEMORY_LEVEL, Z_DEFAULT_STRATEGY),
                                   false);
        ZlibStarted = true;
    }

    ~TState()
    {
        if (ZlibStarted)
            deflateEnd(&Zlib);
    }
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;

    void CompressWithZlib(const std::uint8_t* history, std::size_t historyCount, const std::uint8_t* data,
                          std::size_t count, bool last, platform::TBytes& output)
    {
        ZCheck<EZCompressionError>(deflateReset(&Zlib), false);
        if (historyCount > 0)
            ZCheck<EZCompressionError>(deflateSetDictionary(&Zlib, history, static_cast<uInt>(historyCount)), false);
        // A sync flush ends the piece with an empty stored block, on a byte boundary.
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        output.resize(deflateBound(&Zlib, static_cast<uLong>(count)) + 16);
        Zlib.next_in = const_cast<Bytef*>(data);
        Zlib.avail_in = static_cast<uInt>(count);
        Zlib.next_out = output.data();
        Zlib.avail_out = static_cast<uInt>(output.size());
        for (;;) {
            const int result = ZCheck<EZCompressionError>(deflate(&Zlib, flush), true);
            const bool done = last ? result == Z_STREAM_END : Zlib.avail_in == 0 && Zlib.avail_out != 0;
            if (done)
                break;
            const std::size_t used = output.size() - Zlib.avail_out;
            output.resize(output.size() * 2);
            Zlib.next_out = output.data() + used;
            Zlib.avail_out = static_cast<uInt>(output.size() - used);
        }
        output.resize(output.size() - Zlib.avail_out);
    }

    // A whole-buffer backend cannot be primed with history: each chunk is a Deflate stream
    // of its own, made joinable unless it is the last.
    void CompressWholeBuffer(const std::uint8_t* data, std::size_t count, bool last, platform::TBytes& output,
                             std::size_t room)
    {
        WholeBuffer->Deflate(data, count, output, room);
        if (!last)
            MakeDeflateStreamJoinable(output);
    }

    // Set for a whole-buffer backend (libdeflate); zlib's stream state otherwise.
    std::unique_ptr<TBufferDeflater> WholeBuffer;
    z_stream Zlib{};
    bool ZlibStarted = false;
};

TDeflateChunkCompressor::TDeflateChunkCompressor(TDeflateBackend backend)
    : FState(std::make_unique<TState>(backend))
{
}

TDeflateChunkCompressor::~TDeflateChunkCompressor() = default;

void TDeflateChunkCompressor::Compress(const std::uint8_t* history, std::size_t historyCount,
                                       const std::uint8_t* data, std::size_t count, bool last,
                                       platform::TBytes& output, std::size_t room)
{
    if (count == 0 && last) {
        // An empty entry is the same two bytes whichever library compresses.
        output.assign(std::begin(EMPTY_DEFLATE_STREAM), std::end(EMPTY_DEFLATE_STREAM));
        return;
    }
    if (FState->WholeBuffer) {
        FState->CompressWholeBuffer(data, count, last, output, room);
        return;
    }
    FState->CompressWithZlib(history, historyCount, data, count, last, output);
}

} // namespace zip
