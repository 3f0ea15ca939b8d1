// The process-wide registry of compression methods: for each method number, a factory
// for its compressing stream and one for its decompressing stream, and whether they are
// the engine's own (built in) or a caller's.
#pragma once

#include "platform/stream.h"
#include "zip/codecs/codec_stream.h"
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

// A factory as the engine calls it: the stream it makes reports its progress to Progress
// (which may be empty). The built-in methods are registered in this form; a method
// registered with TStreamConstructor factories reports no progress of its own.
using TCodecFactory = std::function<std::unique_ptr<platform::TStream>(
    platform::TStream& InStream, const TZipFile& ZipFile, const TZipHeader& Item, const TCodecProgress& Progress)>;

struct TCodecFactories {
    TCodecFactory Compress;
    TCodecFactory Decompress;
};

// Optional hook that supplies the stream to inflate from (for example, a decrypting
// stream). Returning null means: inflate the archive stream itself.
using TCreateDecompressStream = std::function<std::unique_ptr<platform::TStream>(
    platform::TStream& InStream, const TZipFile& ZipFile, const TZipHeader& Item, bool IsEncrypted)>;

// Sets up the registry with the built-in methods 0 (stored) and 8 (Deflate). Called at
// start-up; every other function here calls it too, so the registry exists before any use.
void InitializeCompressionHandlers();

// Adds the pair for a method, or replaces the pair already registered; a caller's pair
// replaces a built-in one, and the method is no longer built in.
void RegisterCompressionHandler(TZipCompression method, TStreamConstructor compress, TStreamConstructor decompress);
// The same with factories whose streams report progress to the archive's progress event.
void RegisterCompressionCodec(TZipCompression method, TCodecFactory compress, TCodecFactory decompress);
// Puts a method back as it was at start-up: the built-in pair of 0 and 8; any other
// method is no longer registered.
void RestoreBuiltInCompression(TZipCompression method);
bool IsCompressionRegistered(TZipCompression method);
// True while the method is a built-in one (stored or Deflate), not replaced by a caller's:
// only then may the engine's faster paths produce the same data in its place.
bool IsBuiltInCompression(TZipCompression method);
// The pair for a method; "Item not found" (EListError) when none is registered.
TCompressionHandler CompressionHandler(TZipCompression method);
// The pair as the engine makes streams with it; "Item not found" (EListError) when none
// is registered.
TCodecFactories CompressionCodec(TZipCompression method);

// The two hook slots, tried in this order by the built-in Deflate decompress factory; both
// empty unless a caller sets them. While either is set, Deflate entries are inflated by
// zlib from the input it supplies, never by a faster backend.
void SetOnCreateDecompressStream(TCreateDecompressStream hook);
void SetCreateDecompressStreamCallBack(TCreateDecompressStream callBack);
// True when either slot is set: only then can an encrypted Deflate entry be read.
bool HasDecompressHook();

} // namespace zip
