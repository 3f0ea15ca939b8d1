// What TZipFile::Read returns: one entry's decoded data, read through a window bounded by
// the entry's compressed size, and usable only while its archive stays open.
#pragma once

#include "platform/stream.h"
#include "zip/codecs/bounded_stream.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zip {

class TEntryDataStream : public platform::TStream {
public:
    using TDecoderFactory = std::function<std::unique_ptr<platform::TStream>(platform::TStream& input)>;

    // The compressed data is [dataStart, dataStart + compressedSize) of archive; the
    // decoder is made over that window. archiveOpen expires when the archive is closed.
    TEntryDataStream(platform::TStream& archive, std::int64_t dataStart, std::int64_t compressedSize,
                     std::weak_ptr<const void> archiveOpen, const TDecoderFactory& makeDecoder);

    // Reading, and the position query, fail with the closed-archive error once the
    // archive is closed (the archive stream may be gone by then).
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override;
    std::int64_t Size() override;

    // The window over the compressed data: what the decoder left unread, and whether it
    // asked for more than the window holds.
    const TBoundedStream& CompressedInput() const { return FInput; }

private:
    void CheckArchiveOpen() const;

    std::weak_ptr<const void> FArchiveOpen;
    TBoundedStream FInput;
    // Declared after the window it reads from, so that it is destroyed first.
    std::unique_ptr<platform::TStream> FDecoder;
};

} // namespace zip
