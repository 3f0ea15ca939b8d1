// Whole-buffer raw Deflate through libdeflate.
#include "zip/codecs/backends/libdeflate_deflate.h"

#include "zip/codecs/zlib_errors.h"

#include <libdeflate.h>

namespace zip {

namespace {

// libdeflate's level 6 writes archives a little smaller than zlib's level 6 (and zip -6),
// about three times as fast.
constexpr int LIBDEFLATE_LEVEL = 6;

class TLibdeflateDeflater : public TBufferDeflater {
public:
    TLibdeflateDeflater() : FCompressor(libdeflate_alloc_compressor(LIBDEFLATE_LEVEL))
    {
        if (FCompressor == nullptr)
            throw EZCompressionError(SLibdeflateNoCompressor);
    }
    ~TLibdeflateDeflater() override { libdeflate_free_compressor(FCompressor); }
    TLibdeflateDeflater(const TLibdeflateDeflater&) = delete;
    TLibdeflateDeflater& operator=(const TLibdeflateDeflater&) = delete;

    void Deflate(const std::uint8_t* data, std::size_t count, platform::TBytes& output) override
    {
        // The bound is the largest stream libdeflate can write for count bytes.
        output.resize(libdeflate_deflate_compress_bound(FCompressor, count));
        const std::size_t written = libdeflate_deflate_compress(FCompressor, data, count, output.data(), output.size());
        if (written == 0)
            throw EZCompressionError(SLibdeflateOutputTooSmall);
        output.resize(written);
    }

private:
    libdeflate_compressor* FCompressor;
};

} // namespace

bool LibdeflateBuilt()
{
    return true;
}

std::unique_ptr<TBufferDeflater> MakeLibdeflateDeflater()
{
    return std::make_unique<TLibdeflateDeflater>();
}

} // namespace zip
