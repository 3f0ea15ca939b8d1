#include "zip/codecs/compression_registry.h"

#include "platform/errors.h"
#include "zip/codecs/stored_stream.h"
#include "zip/codecs/zcompression_stream.h"
#include "zip/codecs/zdecompression_stream.h"

#include <map>

namespace zip {

namespace {

constexpr int RAW_DEFLATE_WINDOW_BITS = -15;

struct TRegistry {
    std::map<TZipCompression, TCompressionHandler> FCompressionHandler;
    TCreateDecompressStream FOnCreateDecompressStream;
    TCreateDecompressStream FCreateDecompressStreamCallBack;
};

std::unique_ptr<platform::TStream> MakeStored(platform::TStream& InStream, const TZipFile&, const TZipHeader&)
{
    return std::make_unique<TStoredStream>(InStream);
}

std::unique_ptr<platform::TStream> MakeDeflate(platform::TStream& InStream, const TZipFile&, const TZipHeader&)
{
    return std::make_unique<TZCompressionStream>(InStream, zcDefault, RAW_DEFLATE_WINDOW_BITS);
}

std::unique_ptr<platform::TStream> MakeInflate(platform::TStream& InStream, const TZipFile& ZipFile,
                                               const TZipHeader& Item);

TRegistry& Registry()
{
    // Built once, on first use, with the two built-in methods; released at process end.
    static TRegistry registry = [] {
        TRegistry created;
        created.FCompressionHandler[zcStored] = {MakeStored, MakeStored};
        created.FCompressionHandler[zcDeflate] = {MakeDeflate, MakeInflate};
        return created;
    }();
    return registry;
}

std::unique_ptr<platform::TStream> MakeInflate(platform::TStream& InStream, const TZipFile& ZipFile,
                                               const TZipHeader& Item)
{
    const bool encrypted = (Item.Flag & FLAG_ENCRYPTED) != 0;
    std::unique_ptr<platform::TStream> substitute;
    if (Registry().FOnCreateDecompressStream)
        substitute = Registry().FOnCreateDecompressStream(InStream, ZipFile, Item, encrypted);
    else if (Registry().FCreateDecompressStreamCallBack)
        substitute = Registry().FCreateDecompressStreamCallBack(InStream, ZipFile, Item, encrypted);
    if (!substitute)
        return std::make_unique<TZDecompressionStream>(InStream, RAW_DEFLATE_WINDOW_BITS);
    platform::TStream& input = *substitute;
    return std::make_unique<TZDecompressionStream>(input, RAW_DEFLATE_WINDOW_BITS, std::move(substitute));
}

} // namespace

void InitializeCompressionHandlers()
{
    Registry();
}

void RegisterCompressionHandler(TZipCompression method, TStreamConstructor compress, TStreamConstructor decompress)
{
    Registry().FCompressionHandler[method] = {std::move(compress), std::move(decompress)};
}

bool IsCompressionRegistered(TZipCompression method)
{
    return Registry().FCompressionHandler.contains(method);
}

bool IsBuiltInCompression(TZipCompression method)
{
    using TFactory = std::unique_ptr<platform::TStream> (*)(platform::TStream&, const TZipFile&, const TZipHeader&);
    const auto found = Registry().FCompressionHandler.find(method);
    if (found == Registry().FCompressionHandler.end())
        return false;
    const TFactory* factory = found->second.Compress.target<TFactory>();
    return factory != nullptr && ((method == zcStored && *factory == &MakeStored) ||
                                  (method == zcDeflate && *factory == &MakeDeflate));
}

bool IsBuiltInInflate(TZipCompression method)
{
    using TFactory = std::unique_ptr<platform::TStream> (*)(platform::TStream&, const TZipFile&, const TZipHeader&);
    const auto found = Registry().FCompressionHandler.find(method);
    if (method != zcDeflate || found == Registry().FCompressionHandler.end() || HasDecompressHook())
        return false;
    const TFactory* factory = found->second.Decompress.target<TFactory>();
    return factory != nullptr && *factory == &MakeInflate;
}

TCompressionHandler CompressionHandler(TZipCompression method)
{
    const auto found = Registry().FCompressionHandler.find(method);
    if (found == Registry().FCompressionHandler.end())
        throw platform::EListError(platform::SListItemNotFound);
    return found->second;
}

void SetOnCreateDecompressStream(TCreateDecompressStream hook)
{
    Registry().FOnCreateDecompressStream = std::move(hook);
}

void SetCreateDecompressStreamCallBack(TCreateDecompressStream callBack)
{
    Registry().FCreateDecompressStreamCallBack = std::move(callBack);
}

bool HasDecompressHook()
{
    return Registry().FOnCreateDecompressStream || Registry().FCreateDecompressStreamCallBack;
}

} // namespace zip
