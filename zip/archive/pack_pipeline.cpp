#include "zip/archive/pack_pipeline.h"

#include "zip/codecs/fast_crc32.h"
#include "zip/archive/verified_io.h"

#include <algorithm>
#include <stdexcept>

namespace zip {

struct TPackPipeline::TReading {
    std::unique_ptr<platform::TStream> Stream;
    std::string Name;
    // Source bytes not read yet; the chunk that brings this to 0 is the entry's last.
    std::int64_t Remaining = 0;
    // The last bytes read: for the zlib compressor to refer back to, or (libdeflate) the
    // sample that tells the size of the next chunk.
    platform::TBytes History;
};

namespace {

// The bytes that tell whether a chunk is cut large: a few fast compressions' worth, close
// enough to the chunk to tell its kind.
constexpr std::size_t CHUNK_SAMPLE_SIZE = 64 * 1024;

} // namespace

TPackPipeline::TPackPipeline(std::size_t sourceCount, TOpenSource openSource, bool deflate,
                             const TPackPipelineSettings& settings)
    : FSourceCount(sourceCount), FOpenSource(std::move(openSource)), FDeflate(deflate), FSettings(settings)
{
    if (sourceCount == 0) {
        FNoMoreClaims = true;
        return;
    }
    const unsigned threads =
        settings.Threads != 0 ? settings.Threads : std::clamp(std::thread::hardware_concurrency(), 1u, MAX_PACK_THREADS);
    try {
        for (unsigned i = 0; i < threads; ++i)
            FThreads.emplace_back([this] { Work(); });
    } catch (...) {
        StopThreads();
        throw;
    }
}

TPackPipeline::~TPackPipeline()
{
    StopThreads();
}

void TPackPipeline::StopThreads()
{
    {
        // Set under the lock, so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        const std::lock_guard lock(FLock);
        FStopping = true;
    }
    FRoomForMore.notify_all();
    for (std::thread& thread : FThreads)
        if (thread.joinable())
            thread.join();
    FThreads.clear();
}

void TPackPipeline::OpenNextSource(TSlot& slot)
{
    const std::size_t index = FNextSource++;
    TPackSource source = FOpenSource(index);
    // A stream already positioned past its end counts as empty rather than as a negative size.
    const std::int64_t count =
        source.Size >= 0 ? source.Size : std::max<std::int64_t>(source.Stream->Size() - source.Stream->Position(), 0);
    slot.Chunk.First = true;
    slot.Chunk.Header = std::move(source.Header);
    slot.Chunk.EntrySize = count;
    FReading = std::make_unique<TReading>();
    FReading->Stream = std::move(source.Stream);
    FReading->Name = std::move(source.Name);
    FReading->Remaining = count;
}

std::shared_ptr<TPackPipeline::TSlot> TPackPipeline::ClaimSlot()
{
    std::unique_lock lock(FLock);
    // The limit is tested before the claim, so pending bytes can pass it by less than one chunk:
    // with the default of three chunks, two full ones and a short one still admit a fourth.
    FRoomForMore.wait(lock, [this] {
        return FStopping || FNoMoreClaims ||
               (FSlots.size() < FSettings.MaxPendingChunks && FPendingBytes < FSettings.MaxPendingBytes);
    });
    if (FStopping || FNoMoreClaims)
        return nullptr;
    auto slot = std::make_shared<TSlot>();
    // Queued while still empty: this fixes the chunk's place in the archive before any slower or
    // faster worker finishes.
    FSlots.push_back(slot);
    return slot;
}

bool TPackPipeline::ReadChunk(TSlot& slot, platform::TBytes& input, std::size_t& historyCount)
{
    try {
        if (!FReading)
            OpenNextSource(slot);
        TReading& reading = *FReading;
        slot.Large = NextChunkIsLarge(reading);
        const std::size_t chunkSize = slot.Large ? FSettings.LargeChunkSize : FSettings.ChunkSize;
        const auto length = static_cast<std::size_t>(
            std::min<std::int64_t>(reading.Remaining, static_cast<std::int64_t>(chunkSize)));
        slot.Weight = slot.Large ? length / 2 : length;
        const bool primed = FDeflate && FSettings.Backend == TDeflateBackend::dbZlib;
        const bool sampled = CutsLargeChunks();
        historyCount = primed ? reading.History.size() : 0;
        TakeSpareBuffer(input, historyCount + length);
        input.resize(historyCount + length);
        std::copy_n(reading.History.begin(), historyCount, input.begin());
        reading.Stream->ReadBuffer(input.data() + historyCount, static_cast<std::int64_t>(length));
        reading.Remaining -= static_cast<std::int64_t>(length);
        slot.Chunk.Length = static_cast<std::int64_t>(length);
        slot.Chunk.Last = reading.Remaining == 0;
        if (slot.Chunk.Last) {
            VerifySourceEnded(*reading.Stream, reading.Name);
            FReading.reset(); // closes the source
        } else if (primed || sampled) {
            const std::size_t kept = std::min(input.size(), primed ? DEFLATE_WINDOW_SIZE : CHUNK_SAMPLE_SIZE);
            reading.History.assign(input.end() - static_cast<std::ptrdiff_t>(kept), input.end());
        }
        return true;
    } catch (...) {
        // Nothing after a failing source is read: the writer stops there.
        slot.Error = std::current_exception();
        FReading.reset();
        return false;
    }
}

bool TPackPipeline::CutsLargeChunks() const
{
    return FDeflate && FSettings.Backend == TDeflateBackend::dbLibdeflate &&
           FSettings.LargeChunkSize > FSettings.ChunkSize;
}

bool TPackPipeline::NextChunkIsLarge(TReading& reading)
{
    if (!CutsLargeChunks() || reading.Remaining <= static_cast<std::int64_t>(FSettings.ChunkSize))
        return false;
    if (!reading.History.empty())
        return CompressesWell(reading.History.data(), reading.History.size());
    // The file's first chunk: told by its own first bytes, read ahead and read again.
    platform::TBytes sample(std::min<std::size_t>(CHUNK_SAMPLE_SIZE, static_cast<std::size_t>(reading.Remaining)));
    reading.Stream->ReadBuffer(sample.data(), static_cast<std::int64_t>(sample.size()));
    reading.Stream->Seek(-static_cast<std::int64_t>(sample.size()), platform::TSeekOrigin::soCurrent);
    return CompressesWell(sample.data(), sample.size());
}

bool TPackPipeline::CompressesWell(const std::uint8_t* data, std::size_t count)
{
    if (!FSampler)
        FSampler = MakeLibdeflateDeflater(1);
    FSampler->Deflate(data, count, FSampled);
    return FSampled.size() * 5 <= count * 2;
}

void TPackPipeline::Work()
{
    platform::TBytes input;
    for (;;) {
        std::shared_ptr<TSlot> slot;
        std::size_t historyCount = 0;
        {
            const std::lock_guard reading(FReadLock);
            slot = ClaimSlot();
            if (!slot)
                return;
            const bool read = ReadChunk(*slot, input, historyCount);
            {
                const std::lock_guard lock(FLock);
                FPendingBytes += slot->Weight;
                if (!read) {
                    slot->Ready = true;
                    FNoMoreClaims = true;
                } else if (slot->Chunk.Last && FNextSource == FSourceCount) {
                    FNoMoreClaims = true;
                }
            }
            if (!read) {
                FChunkReady.notify_all();
                FRoomForMore.notify_all();
                return;
            }
        }
        CompressChunk(*slot, input, historyCount);
        SpareBuffer(input);
        {
            const std::lock_guard lock(FLock);
            slot->Ready = true;
        }
        FChunkReady.notify_all();
    }
}

void TPackPipeline::TakeSpareBuffer(platform::TBytes& buffer, std::size_t size)
{
    if (size <= KEPT_BUFFER_CAPACITY || buffer.capacity() >= size)
        return;
    // The smallest spare that holds size bytes: a larger one would keep more pages than
    // the chunk needs for as long as it is spared in turn.
    const std::lock_guard lock(FLock);
    auto best = FSpareBuffers.end();
    for (auto spare = FSpareBuffers.begin(); spare != FSpareBuffers.end(); ++spare)
        if (spare->capacity() >= size && (best == FSpareBuffers.end() || spare->capacity() < best->capacity()))
            best = spare;
    if (best == FSpareBuffers.end()) {
        // Spares too small for the chunks of now (a file's chunks grew once it compressed
        // well) would only keep their pages: they go.
        std::erase_if(FSpareBuffers, [size](const platform::TBytes& spare) { return spare.capacity() < size; });
        return;
    }
    buffer = std::move(*best);
    FSpareBuffers.erase(best);
}

void TPackPipeline::SpareBuffer(platform::TBytes& buffer)
{
    // A large buffer (a chunk of a large file, or the room its compression took) is held
    // only while the chunk is worked on: kept by every thread, these would add two chunks
    // per core to the pack's memory (15 cores: 60 MiB). They wait for the next such chunk
    // instead, so that their pages are not given back and faulted in again for every
    // chunk. Small files' buffers stay with their thread.
    if (buffer.capacity() <= KEPT_BUFFER_CAPACITY)
        return;
    platform::TBytes spared = std::move(buffer);
    buffer = {};
    const std::lock_guard lock(FLock);
    // No more spared bytes than may be pending: spares are memory nobody uses.
    std::size_t sparedBytes = spared.capacity();
    for (const platform::TBytes& spare : FSpareBuffers)
        sparedBytes += spare.capacity();
    if (sparedBytes <= FSettings.MaxPendingBytes)
        FSpareBuffers.push_back(std::move(spared));
}

void TPackPipeline::FitChunkData(platform::TBytes& data)
{
    // A chunk waits for the writer in its buffer: what compressed into half its room or
    // less, or left much of a large room, gives that room back.
    const std::size_t unused = data.capacity() - data.size();
    if (unused <= KEPT_BUFFER_CAPACITY && data.size() >= data.capacity() / 2)
        return;
    platform::TBytes fitted(data.begin(), data.end());
    data.swap(fitted);
    SpareBuffer(fitted);
}

std::unique_ptr<TDeflateChunkCompressor> TPackPipeline::TakeCompressor()
{
    {
        const std::lock_guard lock(FLock);
        if (!FSpareCompressors.empty()) {
            std::unique_ptr<TDeflateChunkCompressor> compressor = std::move(FSpareCompressors.back());
            FSpareCompressors.pop_back();
            return compressor;
        }
    }
    return std::make_unique<TDeflateChunkCompressor>(FSettings.Backend);
}

void TPackPipeline::SpareCompressor(std::unique_ptr<TDeflateChunkCompressor> compressor)
{
    if (!compressor)
        return;
    const std::lock_guard lock(FLock);
    FSpareCompressors.push_back(std::move(compressor));
}

void TPackPipeline::CompressChunk(TSlot& slot, const platform::TBytes& input, std::size_t historyCount)
{
    TPackedChunk& chunk = slot.Chunk;
    // Compressors are shared by the threads: only as many exist as chunks were ever
    // compressed at once (a large file: as many as can be in flight), not one per core.
    std::unique_ptr<TDeflateChunkCompressor> compressor;
    try {
        const std::uint8_t* data = input.data() + historyCount;
        const auto length = static_cast<std::size_t>(chunk.Length);
        chunk.Crc32 = UpdateCrc32(0, data, length);
        if (FDeflate) {
            compressor = TakeCompressor();
            // The compressed data takes at most about as much room as its source; two
            // fifths of it for a large chunk, whose bytes compress well.
            const std::size_t room = slot.Large ? length / 5 * 2 : 0;
            TakeSpareBuffer(chunk.Data, room != 0 ? room : length + length / 64 + 1024);
            compressor->Compress(input.data(), historyCount, data, length, chunk.Last, chunk.Data, room);
            FitChunkData(chunk.Data);
        } else {
            chunk.Data.assign(data, data + length);
        }
    } catch (...) {
        slot.Error = std::current_exception();
    }
    SpareCompressor(std::move(compressor));
}

TPackedChunk TPackPipeline::Next()
{
    std::unique_lock lock(FLock);
    FChunkReady.wait(lock, [this] { return (!FSlots.empty() && FSlots.front()->Ready) || (FSlots.empty() && FNoMoreClaims); });
    if (FSlots.empty())
        throw std::logic_error("TPackPipeline::Next: every chunk was taken");
    const std::shared_ptr<TSlot> slot = std::move(FSlots.front());
    FSlots.pop_front();
    FPendingBytes -= slot->Weight;
    // The failure is taken out of the slot here, so that this thread alone holds it: the
    // worker may drop the slot last, and then must not be the one to free the exception
    // this thread is still reporting.
    const std::exception_ptr error = std::move(slot->Error);
    if (error)
        FStopping = true;
    lock.unlock();
    FRoomForMore.notify_all();
    if (error)
        std::rethrow_exception(error);
    return std::move(slot->Chunk);
}

} // namespace zip
