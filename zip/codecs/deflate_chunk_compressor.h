// Raw Deflate for the pieces of one entry that are compressed apart, on different threads,
// and written one after another as a single Deflate stream.
#pragma once

#include "platform/stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zip {

enum class TDeflateBackend {
    dbLibdeflate, // whole-buffer compression, about three times zlib's speed at the same size
    dbZlib,       // the portable one
};

// libdeflate where the build has it, zlib otherwise.
TDeflateBackend DefaultDeflateBackend();
bool IsDeflateBackendAvailable(TDeflateBackend backend);

// Deflate's window: the history a chunk may refer back to.
inline constexpr std::size_t DEFLATE_WINDOW_SIZE = 32768;

// Source bytes per chunk of a large entry. A compressor that cannot be primed with the
// chunk's history (libdeflate) starts each chunk with an empty window, which costs size:
// on 100 MB of C headers the entry is 1.0073 times zip -6's with 1 MiB chunks, 1.0054 with
// 2 MiB, 1.0045 with 4 MiB and 1.0041 with 8 MiB (libdeflate's own difference), at the same
// speed. The chunks of a file that compresses to a third or less are LARGE_DEFLATE_CHUNK_SIZE
// (the packing pipeline counts each as half its bytes, as its compressed data takes little
// room); other files' chunks are DEFLATE_CHUNK_SIZE, which keeps incompressible data within
// the memory goal.
inline constexpr std::size_t DEFLATE_CHUNK_SIZE = 2u << 20;
inline constexpr std::size_t LARGE_DEFLATE_CHUNK_SIZE = 4u << 20;

// A compressor for one thread at a time; it keeps its state between chunks.
class TDeflateChunkCompressor {
public:
    explicit TDeflateChunkCompressor(TDeflateBackend backend = DefaultDeflateBackend());
    ~TDeflateChunkCompressor();
    TDeflateChunkCompressor(const TDeflateChunkCompressor&) = delete;
    TDeflateChunkCompressor& operator=(const TDeflateChunkCompressor&) = delete;

    // Compresses count bytes at data into output (replacing what it held). history holds
    // up to DEFLATE_WINDOW_SIZE bytes that precede the chunk in its entry: zlib primes its
    // window with them, libdeflate (which cannot) starts afresh. A chunk that is not the
    // last of its entry ends on a byte boundary without the final-block bit, so that the
    // next chunk's output can follow it directly; the last one ends the Deflate stream.
    // room: where it is not 0, the room the caller expects the output to fit in; a
    // whole-buffer backend tries it first (a larger output is still written whole).
    void Compress(const std::uint8_t* history, std::size_t historyCount, const std::uint8_t* data,
                  std::size_t count, bool last, platform::TBytes& output, std::size_t room = 0);

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// Turns a complete raw Deflate stream into one that others can follow: clears the
// final-block bit of its last block and appends an empty stored block, which ends the
// data on a byte boundary (the technique of zlib's examples/gzjoin.c). The final block is
// found by walking the stream's codes (deflate_block_locator.h), which costs a fraction of
// inflating it. Corrupt input raises EZCompressionError.
void MakeDeflateStreamJoinable(platform::TBytes& stream);

} // namespace zip
