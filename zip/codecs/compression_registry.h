// The process-wide registry of compression methods: for each method number, a factory
// for its compressing stream and one for its decompressing stream.
#pragma once

#include "platform/stream.h"
#include "zip/format/zip_records.h"

#include <functional>
#include <memory>

namespace zip {

// The one reference from the codecs back to the archive: a method's factories are given
// the archive object the entry belongs to, as the registry's public interface has always
// had it (a caller's codec may ask it for the archive's settings). Only the declaration is
// needed here; nothing in this folder includes the archive's header.
class TZipFile;

// Makes a codec stream over the archive stream for one entry; the caller owns the result.
using TStreamConstructor = std::function<std::unique_ptr<platform::TStream>(
    platform::TStream& InStream, const TZipFile& ZipFile, const TZipHeader& Item)>;

struct TCompressionHandler {
    TStreamConstructor Compress;
    TStreamConstructor Decompress;
};

// Optional hook that supplies the stream to inflate from (for example, a decrypting
// stream). Returning null means: inflate the archive stream itself.
using TCreateDecompressStream = std::function<std::unique_ptr<platform::TStream>(
    platform::TStream& InStream, const TZipFile& ZipFile, const TZipHeader& Item, bool IsEncrypted)>;

// Sets up the registry with the built-in methods 0 (stored) and 8 (Deflate). Called at
// start-up; every other function here calls it too, so the registry exists before any use.
void InitializeCompressionHandlers();

// Adds the pair for a method, or replaces the pair already registered.
void RegisterCompressionHandler(TZipCompression method, TStreamConstructor compress, TStreamConstructor decompress);
bool IsCompressionRegistered(TZipCompression method);
// True while the method's compressing factory is the built-in one (stored or zlib
// Deflate): only then may the engine's faster paths produce the same data in its place.
bool IsBuiltInCompression(TZipCompression method);
// True while method 8's decompressing factory is the built-in one and no hook supplies
// its input: only then may extraction inflate with the faster decoder in its place.
bool IsBuiltInInflate(TZipCompression method);
// The pair for a method; "Item not found" (EListError) when none is registered.
TCompressionHandler CompressionHandler(TZipCompression method);

// The two hook slots, tried in this order by the Deflate decompress factory; both empty
// unless a caller sets them.
void SetOnCreateDecompressStream(TCreateDecompressStream hook);
void SetCreateDecompressStreamCallBack(TCreateDecompressStream callBack);
// True when either slot is set: only then can an encrypted Deflate entry be read.
bool HasDecompressHook();

} // namespace zip
