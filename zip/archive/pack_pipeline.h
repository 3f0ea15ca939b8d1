// Compresses the files of one pack ahead of the archive writer, on every core: different
// files on different threads, and a large file split into chunks compressed in parallel.
// The writer takes the chunks back in archive order. Memory stays bounded whatever the
// file sizes: only a few chunks are read and not yet taken, and only the file being read
// is open.
#pragma once

#include "platform/stream.h"
#include "zip/codecs/backends/libdeflate_deflate.h"
#include "zip/codecs/deflate_chunk_compressor.h"
#include "zip/format/zip_records.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zip {

// A source opened for packing, with the header its entry starts from.
struct TPackSource {
    std::unique_ptr<platform::TStream> Stream;
    TZipHeader Header;
    std::string Name; // the source as messages name it
    // The bytes from the stream's position to its end, when the opener knows them already
    // (saving a size query per file); -1 to ask the stream.
    std::int64_t Size = -1;
};

// One piece of an entry's data, compressed (Deflate) or as it is (stored).
struct TPackedChunk {
    bool First = false;         // the entry's first chunk: Header and EntrySize are set
    bool Last = false;          // the entry's last chunk: its Deflate data ends the stream
    TZipHeader Header;          // as the source was opened
    std::int64_t EntrySize = 0; // source bytes of the whole entry
    std::int64_t Length = 0;    // source bytes in this chunk
    std::uint32_t Crc32 = 0;    // CRC-32 of those source bytes
    platform::TBytes Data;      // what goes into the archive
};

// The threads a pipeline starts at most. Files are read one at a time, and only a few
// chunks of a large file are in flight: on 15 cores, 8 threads pack a tree of 5,000 files
// as fast as 15 (0.37 against 0.44 s, 0.35 against 0.33 s for 9,600 headers) with 4 to 5 MiB
// less memory, each thread keeping its own small buffers.
inline constexpr unsigned MAX_PACK_THREADS = 8;

struct TPackPipelineSettings {
    unsigned Threads = 0;                    // 0: one per core, at most MAX_PACK_THREADS
    std::size_t ChunkSize = DEFLATE_CHUNK_SIZE;           // source bytes per chunk
    // Source bytes per chunk where the file's bytes compress well (a chunk then counts as
    // half its bytes among the pending ones), where the compressor cannot be primed with
    // a chunk's history (libdeflate). Told by a sample of the bytes just before the chunk
    // (for a file's first chunk: its first bytes), so that the chunks, and the archive,
    // depend on the file's bytes alone, not on which thread finished first.
    std::size_t LargeChunkSize = LARGE_DEFLATE_CHUNK_SIZE;
    std::size_t MaxPendingChunks = 64;                    // read and not yet taken by the writer
    std::size_t MaxPendingBytes = 3 * DEFLATE_CHUNK_SIZE; // source bytes of those chunks
    TDeflateBackend Backend = DefaultDeflateBackend();
};

class TPackPipeline {
public:
    // Opens source number index: may raise, and then that source's failure is what the
    // writer gets in its place. Called on the pipeline's threads, one at a time, in order.
    using TOpenSource = std::function<TPackSource(std::size_t index)>;

    // deflate: compress the chunks, else hand them on as they are.
    TPackPipeline(std::size_t sourceCount, TOpenSource openSource, bool deflate,
                  const TPackPipelineSettings& settings = {});
    // Stops the threads (chunks being compressed are finished and dropped) and closes the
    // source being read.
    ~TPackPipeline();
    TPackPipeline(const TPackPipeline&) = delete;
    TPackPipeline& operator=(const TPackPipeline&) = delete;

    // The next chunk in archive order, once it is ready. Raises the failure met while
    // opening, reading or compressing it; nothing is read after a failing source.
    TPackedChunk Next();

private:
    struct TSlot {
        TPackedChunk Chunk;
        std::exception_ptr Error;
        bool Ready = false;
        // What the chunk counts for among the pending bytes: its source bytes, half of
        // them for a large chunk.
        std::size_t Weight = 0;
        // Cut large, its bytes compressing well: it is compressed into two fifths of its
        // bytes first.
        bool Large = false;
    };
    struct TReading; // the source being read

    void Work();
    void StopThreads();
    // Under FReadLock: waits for room, then claims the next slot in archive order; null
    // when there is nothing left to claim or the pipeline stops.
    std::shared_ptr<TSlot> ClaimSlot();
    // Under FReadLock, outside FLock: reads the slot's source bytes into input, after the
    // history that precedes them. False when the source failed (the slot holds why).
    bool ReadChunk(TSlot& slot, platform::TBytes& input, std::size_t& historyCount);
    // Whether chunks of files whose bytes compress well are cut large: where the compressor
    // cannot be primed with a chunk's history (libdeflate), and the settings ask for it.
    bool CutsLargeChunks() const;
    // Under FReadLock: whether the next chunk of the file being read is cut large.
    bool NextChunkIsLarge(TReading& reading);
    // Whether a sample of a file's bytes compresses well: to two fifths or less at
    // libdeflate's fastest level, which on text, logs, binaries and noise tells the
    // chunks that compress to a third or less at level 6.
    bool CompressesWell(const std::uint8_t* data, std::size_t count);
    void OpenNextSource(TSlot& slot);
    // The large buffers of chunks (their source bytes, the room for their compressed
    // data) are spared between chunks: TakeSpareBuffer gives buffer a spare one when it
    // is to hold more than a small file's bytes and is too small; SpareBuffer takes a
    // large one back, leaving buffer empty; FitChunkData moves compressed data that left
    // much of its buffer unused into one of its size and spares the large one.
    void TakeSpareBuffer(platform::TBytes& buffer, std::size_t size);
    void SpareBuffer(platform::TBytes& buffer);
    void FitChunkData(platform::TBytes& data);
    static constexpr std::size_t KEPT_BUFFER_CAPACITY = 256 * 1024;
    // Outside both locks: the chunk's CRC-32 and its data for the archive.
    void CompressChunk(TSlot& slot, const platform::TBytes& input, std::size_t historyCount);
    // A compressor for one chunk, and back when it is done (none: nothing).
    std::unique_ptr<TDeflateChunkCompressor> TakeCompressor();
    void SpareCompressor(std::unique_ptr<TDeflateChunkCompressor> compressor);

    const std::size_t FSourceCount;
    const TOpenSource FOpenSource;
    const bool FDeflate;
    const TPackPipelineSettings FSettings;

    // Two locks, always taken in this order: FReadLock makes one worker at a time claim a
    // slot and read its bytes, so slots and source bytes keep the archive's order; FLock
    // guards only the queue, so the writer takes finished chunks while a worker reads.
    std::mutex FReadLock;
    std::size_t FNextSource = 0;        // under FReadLock
    std::unique_ptr<TReading> FReading; // under FReadLock
    std::unique_ptr<TBufferDeflater> FSampler; // under FReadLock; made when first needed
    platform::TBytes FSampled;                 // under FReadLock: the sample's output
    std::mutex FLock;
    std::condition_variable FRoomForMore; // workers wait here for the writer to take chunks
    std::condition_variable FChunkReady;  // the writer waits here
    std::deque<std::shared_ptr<TSlot>> FSlots;
    std::size_t FPendingBytes = 0;
    std::vector<platform::TBytes> FSpareBuffers; // large chunk buffers between chunks
    std::vector<std::unique_ptr<TDeflateChunkCompressor>> FSpareCompressors;
    bool FNoMoreClaims = false; // every source claimed, or one failed
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

} // namespace zip
