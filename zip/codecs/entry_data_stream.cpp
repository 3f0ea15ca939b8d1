/*
 * Passes reads, writes, seeks and size queries on to a decoder that draws on a bounded window of
 * the archive stream, each after a check that the archive is still open.
 */
#include "zip/codecs/entry_data_stream.h"

#include "zip/format/zip_exception.h"

namespace zip {

// The factory is handed the FInput member itself, so the window has to be constructed before the
// decoder; the declaration order in the class ensures it.
TEntryDataStream::TEntryDataStream(platform::TStream& archive, std::int64_t dataStart, std::int64_t compressedSize,
                                   std::weak_ptr<const void> archiveOpen, const TDecoderFactory& makeDecoder)
    : FArchiveOpen(std::move(archiveOpen)), FInput(archive, dataStart, compressedSize), FDecoder(makeDecoder(FInput))
{
}

void TEntryDataStream::CheckArchiveOpen() const
{
    // The weak pointer only observes the archive: holding this stream does not keep it open.
    if (FArchiveOpen.expired())
        throw EZipException(TZipMessage::SZipEntryStreamClosed);
}

std::int64_t TEntryDataStream::Read(void* buffer, std::int64_t count)
{
    CheckArchiveOpen();
    return FDecoder->Read(buffer, count);
}

std::int64_t TEntryDataStream::Write(const void* buffer, std::int64_t count)
{
    CheckArchiveOpen();
    return FDecoder->Write(buffer, count);
}

std::int64_t TEntryDataStream::Seek(std::int64_t offset, platform::TSeekOrigin origin)
{
    CheckArchiveOpen();
    return FDecoder->Seek(offset, origin);
}

std::int64_t TEntryDataStream::Size()
{
    CheckArchiveOpen();
    return FDecoder->Size();
}

} // namespace zip
