// Whole-buffer raw Deflate through libdeflate.
#include "zip/codecs/backends/libdeflate_deflate.h"

#include "zip/codecs/zlib_errors.h"

#include <libdeflate.h>

namespace zip {

namespace {

// Compresses each buffer in a single call with one compressor, allocated for a fixed level and
// reused by later calls. A call may first try a small output, then compresses everything again at
// the bound if that fails. Calls share the compressor's working memory, so two threads must not
// use one object at once.
class TLibdeflateDeflater : public TBufferDeflater {
public:
    explicit TLibdeflateDeflater(int level) : FCompressor(libdeflate_alloc_compressor(level))
    {
        if (FCompressor == nullptr)
            throw EZCompressionError(SLibdeflateNoCompressor);
    }
    ~TLibdeflateDeflater() override { libdeflate_free_compressor(FCompressor); }
    // A copy would free the same compressor twice.
    TLibdeflateDeflater(const TLibdeflateDeflater&) = delete;
    TLibdeflateDeflater& operator=(const TLibdeflateDeflater&) = delete;

    void Deflate(const std::uint8_t* data, std::size_t count, platform::TBytes& output, std::size_t room) override
    {
        // The bound is the largest stream libdeflate can write for count bytes.
        const std::size_t bound = libdeflate_deflate_compress_bound(FCompressor, count);
        // A room of 0, or one no smaller than the bound, goes straight to the bound.
        if (room != 0 && room < bound && TryDeflate(data, count, output, room))
            return;
        if (!TryDeflate(data, count, output, bound))
            throw EZCompressionError(SLibdeflateOutputTooSmall);
    }

private:
    bool TryDeflate(const std::uint8_t* data, std::size_t count, platform::TBytes& output, std::size_t room)
    {
        output.resize(room);
        const std::size_t written = libdeflate_deflate_compress(FCompressor, data, count, output.data(), output.size());
        // Zero means the stream did not fit, which leaves output empty; even empty input gives a
        // stream of at least one byte.
        output.resize(written);
        return written != 0;
    }


    libdeflate_compressor* FCompressor;
};

} // namespace

bool LibdeflateBuilt()
{
    return true;
}

std::unique_ptr<TBufferDeflater> MakeLibdeflateDeflater(int level)
{
    return std::make_unique<TLibdeflateDeflater>(level);
}

} // namespace zip
