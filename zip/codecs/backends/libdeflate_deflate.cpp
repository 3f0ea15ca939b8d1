// Whole-buffer raw Deflate through libdeflate.
#include "zip/codecs/backends/libdeflate_deflate.h"

#include "zip/codecs/zlib_errors.h"

#include <libdeflate.h>

namespace zip {

namespace {

class TLibdeflateDeflater : public TBufferDeflater {
public:
    explicit TLibdeflateDeflater(int level) : FCompressor(libdeflate_alloc_compressor(level))
    {
        if (FCompressor == nullptr)
            throw EZCompressionError(SLibdeflateNoCompressor);
    }
    ~TLibdeflateDeflater() override { libdeflate_free_compressor(FCompressor); }
    TLibdeflateDeflater(const TLibdeflateDeflater&) = delete;
    TLibdeflateDeflater& operator=(const TLibdeflateDeflater&) = delete;

    void Deflate(const std::uint8_t* data, std::size_t count, platform::TBytes& output) override
    {
        // The bound is the largest stream libdeflate can write for count bytes. It goes to a
        // buffer kept between calls, so that its pages are not cleared and faulted in again
        // for every chunk; output then takes just the bytes written, with room for the few
        // that a join appends.
        const std::size_t bound = libdeflate_deflate_compress_bound(FCompressor, count);
        if (FScratch.size() < bound)
            FScratch.resize(bound);
        const std::size_t written = libdeflate_deflate_compress(FCompressor, data, count, FScratch.data(), bound);
        if (written == 0)
            throw EZCompressionError(SLibdeflateOutputTooSmall);
        output.clear();
        output.reserve(written + OUTPUT_SLACK);
        output.insert(output.end(), FScratch.begin(), FScratch.begin() + static_cast<std::ptrdiff_t>(written));
    }

private:
    static constexpr std::size_t OUTPUT_SLACK = 16;
    libdeflate_compressor* FCompressor;
    platform::TBytes FScratch;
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
