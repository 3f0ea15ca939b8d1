// Raw Inflate of one whole entry through libdeflate's whole-buffer decompressor.
#include "zip/codecs/backends/libdeflate_inflate.h"

#include "platform/kept_buffer.h"
#include "zip/codecs/backends/libdeflate_deflate.h"
#include "zip/codecs/zlib_errors.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <utility>

namespace zip {

namespace {

struct TDecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// One decompressor per thread, made at its first entry and kept: it holds no state between
// calls, and making one for each entry would repeat its allocation and the fixed Huffman
// tables it builds on first use, for entries that often hold a few KiB.
libdeflate_decompressor* ThreadDecompressor()
{
    thread_local const std::unique_ptr<libdeflate_decompressor, TDecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

// Each thread keeps the buffers of its last entry for the next (a docs tree of 5,000 files:
// 31,000 page faults where 2,000 do). A stream holds its decoded buffer until it is read to
// the end, so one that another stream of the thread holds meanwhile is not there to take:
// that one gets its own.
thread_local platform::TKeptBuffer KeptCompressed;
thread_local platform::TKeptBuffer KeptDecoded;

class TLibdeflateInflateStream : public TCodecStream {
public:
    TLibdeflateInflateStream(platform::TStream& source, TCodecProgress progress, std::uint32_t compressedSize,
                             std::uint32_t uncompressedSize, TStreamingInflateMaker makeStreaming)
        : TCodecStream(progress), FSource(source), FSourceStart(source.Position()), FProgress(std::move(progress)),
          FCompressedSize(compressedSize), FUncompressedSize(uncompressedSize),
          FMakeStreaming(std::move(makeStreaming))
    {
    }

    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        if (count <= 0)
            return 0;
        if (!FTried)
            Decode();
        if (FStreaming)
            return FStreaming->Read(buffer, count);
        const std::int64_t delivered = std::min<std::int64_t>(count, FUncompressedSize - FDelivered);
        if (delivered <= 0)
            return 0;
        std::memcpy(buffer, FDecoded.Bytes.get() + FDelivered, static_cast<std::size_t>(delivered));
        FDelivered += delivered;
        if (FDelivered == FUncompressedSize)
            platform::KeepBuffer(KeptDecoded, FDecoded); // all served: free for the thread's next entry
        return delivered;
    }

    ~TLibdeflateInflateStream() override { platform::KeepBuffer(KeptDecoded, FDecoded); }
    TLibdeflateInflateStream(const TLibdeflateInflateStream&) = delete;
    TLibdeflateInflateStream& operator=(const TLibdeflateInflateStream&) = delete;

    std::int64_t Write(const void*, std::int64_t) override { throw EZDecompressionError(SZInvalidOperation); }

    std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override
    {
        if (offset == 0 && origin == platform::TSeekOrigin::soCurrent)
            return FStreaming ? FStreaming->Position() : FDelivered;
        throw EZDecompressionError(SZInvalidOperation);
    }

    std::int64_t Size() override { throw EZDecompressionError(SZInvalidOperation); }

private:
    // Reads the compressed bytes, at most the announced number: a read that comes back
    // short ends the input, so that no read is ever asked for at its end (the engine's
    // window takes such a read as damage).
    std::size_t ReadCompressed(std::uint8_t* buffer)
    {
        std::size_t got = 0;
        while (got < FCompressedSize) {
            const std::int64_t wanted = FCompressedSize - got;
            const std::int64_t read = FSource.Read(buffer + got, wanted);
            if (read <= 0)
                break;
            got += static_cast<std::size_t>(read);
            if (read < wanted)
                break;
        }
        return got;
    }

    void Decode()
    {
        FTried = true;
        if (FSource.Position() != FSourceStart)
            FSource.SetPosition(FSourceStart);
        if (libdeflate_decompressor* const decompressor = ThreadDecompressor()) {
            platform::TKeptBuffer compressed = platform::TakeKeptBuffer(KeptCompressed, std::max<std::size_t>(FCompressedSize, 1));
            platform::TKeptBuffer decoded = platform::TakeKeptBuffer(KeptDecoded, std::max<std::size_t>(FUncompressedSize, 1));
            const std::size_t got = ReadCompressed(compressed.Bytes.get());
            std::size_t consumed = 0;
            std::size_t produced = 0;
            const libdeflate_result result =
                libdeflate_deflate_decompress_ex(decompressor, compressed.Bytes.get(), got, decoded.Bytes.get(),
                                                 FUncompressedSize, &consumed, &produced);
            platform::KeepBuffer(KeptCompressed, compressed);
            if (result == LIBDEFLATE_SUCCESS && produced == FUncompressedSize && consumed <= got) {
                // What follows the end of the Deflate data goes back to the source.
                if (got > consumed)
                    FSource.Seek(-static_cast<std::int64_t>(got - consumed), platform::TSeekOrigin::soCurrent);
                FDecoded = std::move(decoded);
                ReportProgress();
                return;
            }
            platform::KeepBuffer(KeptDecoded, decoded);
        }
        // Not what the header announced (or no memory for a decompressor): the streaming
        // decoder reads the same input from its start and meets the case as it always has.
        FSource.SetPosition(FSourceStart);
        FStreaming = FMakeStreaming(FSource, std::move(FProgress));
    }

    platform::TStream& FSource;
    std::int64_t FSourceStart;
    TCodecProgress FProgress; // handed to the streaming decoder if it takes over
    std::uint32_t FCompressedSize;
    std::uint32_t FUncompressedSize;
    TStreamingInflateMaker FMakeStreaming;
    platform::TKeptBuffer FDecoded;
    std::int64_t FDelivered = 0;
    std::unique_ptr<platform::TStream> FStreaming;
    bool FTried = false;
};

} // namespace

bool LibdeflateInflateBuilt()
{
    return true;
}

std::unique_ptr<platform::TStream> MakeLibdeflateInflateStream(platform::TStream& source, TCodecProgress progress,
                                                               std::uint32_t compressedSize,
                                                               std::uint32_t uncompressedSize,
                                                               TStreamingInflateMaker makeStreaming)
{
    return std::make_unique<TLibdeflateInflateStream>(source, std::move(progress), compressedSize, uncompressedSize,
                                                      std::move(makeStreaming));
}

} // namespace zip
