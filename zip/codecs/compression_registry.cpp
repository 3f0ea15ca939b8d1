/*
 * Keeps one process-wide table from compression method to a pair of stream factories, plus two
 * optional hooks that can replace the input of the built-in Inflate. The table starts with Stored
 * and Deflate; registering a method overwrites its pair, and restoring brings the built-in one
 * back or removes the entry. Factories are stored in the form that takes a progress callback, so
 * pairs registered or fetched without one pass through small adapters. The hooks are consulted
 * only inside the built-in Inflate factory, so a codec registered over Deflate bypasses them.
 */
#include "zip/codecs/compression_registry.h"

#include "platform/errors.h"
#include "zip/codecs/inflate_backends.h"
#include "zip/codecs/raw_deflate.h"
#include "zip/codecs/stored_stream.h"
#include "zip/codecs/zcompression_stream.h"
#include "zip/codecs/zdecompression_stream.h"

#include <map>
#include <optional>
#include <utility>

namespace zip {

namespace {

struct TRegisteredMethod {
    TCodecFactories Codec;
    // Tells the engine's own pair from one a caller registered for the same method.
    bool BuiltIn = false;
};

// Both hooks have the same signature; when both are set, FOnCreateDecompressStream wins and the
// other is not called.
struct TRegistry {
    std::map<TZipCompression, TRegisteredMethod> FCompressionHandler;
    TCreateDecompressStream FOnCreateDecompressStream;
    TCreateDecompressStream FCreateDecompressStreamCallBack;
};

std::unique_ptr<platform::TStream> MakeStored(platform::TStream& InStream, const TZipFile&, const TZipHeader&,
                                              const TCodecProgress&)
{
    return std::make_unique<TStoredStream>(InStream);
}

// Reading an entry, the stored stream reports each read as the decoders report each refill.
std::unique_ptr<platform::TStream> MakeStoredReader(platform::TStream& InStream, const TZipFile&, const TZipHeader&,
                                                    const TCodecProgress& Progress)
{
    return std::make_unique<TStoredStream>(InStream, Progress);
}

std::unique_ptr<platform::TStream> MakeDeflate(platform::TStream& InStream, const TZipFile&, const TZipHeader&,
                                               const TCodecProgress& Progress)
{
    return std::make_unique<TZCompressionStream>(InStream, zcDefault, RAW_DEFLATE_WINDOW_BITS, DEFLATE_MEMORY_LEVEL,
                                                 Z_DEFAULT_STRATEGY, Progress);
}

// Declared ahead because the definitions form a loop: MakeInflate reads Registry(), which is built
// from BuiltInMethod, which names MakeInflate.
std::unique_ptr<platform::TStream> MakeInflate(platform::TStream& InStream, const TZipFile& ZipFile,
                                               const TZipHeader& Item, const TCodecProgress& Progress);

// The built-in pair of a method, or none.
std::optional<TRegisteredMethod> BuiltInMethod(TZipCompression method)
{
    // The compressing factory comes first in the pair, the decompressing one second.
    if (method == zcStored)
        return TRegisteredMethod{{MakeStored, MakeStoredReader}, true};
    if (method == zcDeflate)
        return TRegisteredMethod{{MakeDeflate, MakeInflate}, true};
    return std::nullopt;
}

TRegistry& Registry()
{
    // Built once, on first use, with the two built-in methods; released at process end.
    static TRegistry registry = [] {
        TRegistry created;
        // The table is filled directly, not through RegisterCompressionCodec, which would call
        // Registry() again while its static is still being initialized. A method listed here must
        // have a pair in BuiltInMethod, since the optional is dereferenced unchecked.
        for (const TZipCompression method : {zcStored, zcDeflate})
            created.FCompressionHandler[method] = *BuiltInMethod(method);
        return created;
    }();
    return registry;
}

// The sizes the entry's header announces, for the whole-buffer decoder; none when a data
// descriptor after the data holds them instead.
std::optional<TInflateSizes> AnnouncedSizes(const TZipHeader& Item)
{
    // The flag alone does not discard the sizes: a flagged entry whose header has them filled in
    // still returns them. Two zero sizes without the flag mean an entry that really is empty, and
    // are returned as 0 and 0.
    if ((Item.Flag & FLAG_DATA_DESCRIPTOR) != 0 && Item.CompressedSize == 0 && Item.UncompressedSize == 0)
        return std::nullopt;
    return TInflateSizes{Item.CompressedSize, Item.UncompressedSize};
}

// Without a hook, the fastest Inflate the build has reads the archive stream. A hook
// supplies zlib's input instead (or, returning null, leaves it the archive stream).
std::unique_ptr<platform::TStream> MakeInflate(platform::TStream& InStream, const TZipFile& ZipFile,
                                               const TZipHeader& Item, const TCodecProgress& Progress)
{
    if (!HasDecompressHook())
        return MakeInflateStream(InStream, Progress, DefaultInflateBackend(), AnnouncedSizes(Item));
    const bool encrypted = (Item.Flag & FLAG_ENCRYPTED) != 0;
    std::unique_ptr<platform::TStream> substitute;
    if (Registry().FOnCreateDecompressStream)
        substitute = Registry().FOnCreateDecompressStream(InStream, ZipFile, Item, encrypted);
    else
        substitute = Registry().FCreateDecompressStreamCallBack(InStream, ZipFile, Item, encrypted);
    if (!substitute)
        return std::make_unique<TZDecompressionStream>(InStream, RAW_DEFLATE_WINDOW_BITS, Progress);
    // Moving the unique_ptr leaves the stream itself in place, so this reference stays valid once
    // ownership of substitute is passed on along with it.
    platform::TStream& input = *substitute;
    return std::make_unique<TZDecompressionStream>(input, RAW_DEFLATE_WINDOW_BITS, Progress, std::move(substitute));
}

// A caller's factory as the engine calls it: it has no progress to report to.
TCodecFactory WithoutProgress(TStreamConstructor factory)
{
    return [factory = std::move(factory)](platform::TStream& InStream, const TZipFile& ZipFile,
                                          const TZipHeader& Item, const TCodecProgress&) {
        return factory(InStream, ZipFile, Item);
    };
}

// The caller's view of a factory: no progress is asked for.
TStreamConstructor WithNoProgress(TCodecFactory factory)
{
    // The empty braces make an empty TCodecProgress, which TCodecStream::ReportProgress skips.
    return [factory = std::move(factory)](platform::TStream& InStream, const TZipFile& ZipFile,
                                          const TZipHeader& Item) { return factory(InStream, ZipFile, Item, {}); };
}

// The reference points into the map: registering the method again changes what it refers to, and
// erasing the method leaves it dangling. Callers here copy what they need at once.
const TRegisteredMethod& RegisteredMethod(TZipCompression method)
{
    const auto found = Registry().FCompressionHandler.find(method);
    if (found == Registry().FCompressionHandler.end())
        throw platform::EListError(platform::SListItemNotFound);
    return found->second;
}

} // namespace

// Forces the table to be built now instead of at the first lookup; further calls change nothing,
// so registrations made earlier survive.
void InitializeCompressionHandlers()
{
    Registry();
}

void RegisterCompressionHandler(TZipCompression method, TStreamConstructor compress, TStreamConstructor decompress)
{
    RegisterCompressionCodec(method, WithoutProgress(std::move(compress)), WithoutProgress(std::move(decompress)));
}

void RegisterCompressionCodec(TZipCompression method, TCodecFactory compress, TCodecFactory decompress)
{
    // Marked as not built in even when the method is Stored or Deflate, so after replacing
    // Deflate, IsBuiltInCompression(zcDeflate) is false until RestoreBuiltInCompression. Both
    // directions are replaced together.
    Registry().FCompressionHandler[method] = {{std::move(compress), std::move(decompress)}, false};
}

void RestoreBuiltInCompression(TZipCompression method)
{
    // A method with no built-in pair goes back to being unregistered; erasing one that was not
    // registered does nothing.
    if (const auto builtIn = BuiltInMethod(method))
        Registry().FCompressionHandler[method] = *builtIn;
    else
        Registry().FCompressionHandler.erase(method);
}

bool IsCompressionRegistered(TZipCompression method)
{
    return Registry().FCompressionHandler.contains(method);
}

// False both for an unregistered method and for one whose pair a caller has replaced.
bool IsBuiltInCompression(TZipCompression method)
{
    const auto found = Registry().FCompressionHandler.find(method);
    return found != Registry().FCompressionHandler.end() && found->second.BuiltIn;
}

// The adapters hold copies of the factories, so the result keeps working with the old pair if the
// method is registered again later. An unregistered method raises EListError.
TCompressionHandler CompressionHandler(TZipCompression method)
{
    const TCodecFactories& codec = RegisteredMethod(method).Codec;
    return {WithNoProgress(codec.Compress), WithNoProgress(codec.Decompress)};
}

TCodecFactories CompressionCodec(TZipCompression method)
{
    return RegisteredMethod(method).Codec;
}

// An empty function removes the hook. MakeInflate looks at the hooks when it makes a stream, so a
// change affects later streams, not those already made.
void SetOnCreateDecompressStream(TCreateDecompressStream hook)
{
    Registry().FOnCreateDecompressStream = std::move(hook);
}

void SetCreateDecompressStreamCallBack(TCreateDecompressStream callBack)
{
    Registry().FCreateDecompressStreamCallBack = std::move(callBack);
}

// Either hook is enough to take MakeInflate off the default backend and onto zlib, even if the
// hook then returns null.
bool HasDecompressHook()
{
    return Registry().FOnCreateDecompressStream || Registry().FCreateDecompressStreamCallBack;
}

} // namespace zip
