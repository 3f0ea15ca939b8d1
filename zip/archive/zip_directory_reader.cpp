// Finding the end record and loading the central directory of an opened archive.
#include "zip/archive/verified_io.h"
#include "zip/archive/zip_file.h"
#include "zip/format/zip_exception.h"

#include <algorithm>
#include <optional>

namespace zip {

namespace {

// The longest comment (65535 bytes) and the 22-byte record it follows.
constexpr std::int64_t END_SEARCH_LIMIT = MAX_ZIP_COMMENT + ENDOFHEADER_SIZE;
constexpr std::int64_t END_SEARCH_WINDOW = 1027;
constexpr auto SIGNATURE_LENGTH = static_cast<std::int64_t>(SIGNATURE_SIZE);

bool IsEndSignatureAt(const platform::TBytes& buffer, std::int64_t i)
{
    return DecodeSignature(buffer.data() + i) == SIGNATURE_ZIPENDOFHEADER;
}

// Reads one of a central record's arrays. A length that runs past the end of the stream
// cannot be satisfied, so it fails before anything is allocated for it.
platform::TBytes ReadArray(platform::TStream& stream, std::uint16_t length, std::int64_t streamSize)
{
    if (length == 0)
        return {};
    if (stream.Position() + length > streamSize)
        throw EZipException(TZipMessage::SZipErrorRead);
    platform::TBytes bytes(length);
    VerifyRead(stream, bytes.data(), length);
    return bytes;
}

// The ZIP64 end record when the bytes from `from` to `to` are exactly such a record
// followed by its locator: the record starts at `from`, its size field leads to the
// locator, and the locator ends at `to` and points back at the record. None when those
// bytes are anything else.
std::optional<TZip64EndOfCentralHeader> Zip64EndFilling(platform::TStream& stream, std::int64_t from,
                                                         std::int64_t to)
{
    constexpr auto recordSize = static_cast<std::int64_t>(ZIP64ENDOFHEADER_SIZE);
    constexpr auto locatorSize = static_cast<std::int64_t>(ZIP64ENDLOCATOR_SIZE);
    if (to - from < recordSize + locatorSize)
        return std::nullopt;
    std::uint8_t locatorBytes[ZIP64ENDLOCATOR_SIZE];
    stream.SetPosition(to - locatorSize);
    VerifyRead(stream, locatorBytes, locatorSize);
    std::uint8_t recordBytes[ZIP64ENDOFHEADER_SIZE];
    stream.SetPosition(from);
    VerifyRead(stream, recordBytes, recordSize);
    if (DecodeSignature(locatorBytes) != SIGNATURE_ZIP64ENDLOCATOR || DecodeSignature(recordBytes) != SIGNATURE_ZIP64ENDOFHEADER)
        return std::nullopt;
    const TZip64EndLocator locator = DecodeZip64EndLocator(locatorBytes + SIGNATURE_LENGTH);
    const TZip64EndOfCentralHeader record = DecodeZip64EndOfCentralHeader(recordBytes + SIGNATURE_LENGTH);
    const auto recordEnd = static_cast<std::uint64_t>(to - locatorSize);
    const auto recordStart = static_cast<std::uint64_t>(from);
    if (locator.Zip64EndOffset != recordStart ||
        record.RecordSize != recordEnd - recordStart - ZIP64ENDOFHEADER_LEADING_SIZE)
        return std::nullopt;
    return record;
}

// Once the counted records are read (the stream stands after them), the directory must
// end where the end record's offset and size say, and the end record must begin there:
// otherwise its counts hide records that other tools list, or bytes lie between the
// directory and the end record. Some tools write a ZIP64 end record and locator in that
// place even when the end record holds every value; they are allowed there only when they
// fill it exactly and repeat the end record's counts, offset and size.
void CheckDirectoryEndsAtEndRecord(platform::TStream& stream, const TZipEndOfCentralHeader& end,
                                   std::int64_t endRecordAt)
{
    const std::int64_t directoryEnd =
        static_cast<std::int64_t>(end.CentralDirOffset) + static_cast<std::int64_t>(end.CentralDirSize);
    if (stream.Position() != directoryEnd || end.NumEntriesThisDisk != end.CentralDirEntries)
        throw EZipException(TZipMessage::SZipDirectoryCountMismatch);
    if (directoryEnd == endRecordAt)
        return;
    const auto zip64 = Zip64EndFilling(stream, directoryEnd, endRecordAt);
    if (!zip64)
        throw EZipException(TZipMessage::SZipDirectoryNotAtEnd);
    if (zip64->NumEntriesThisDisk != end.NumEntriesThisDisk || zip64->CentralDirEntries != end.CentralDirEntries ||
        zip64->CentralDirSize != end.CentralDirSize || zip64->CentralDirOffset != end.CentralDirOffset)
        throw EZipException(TZipMessage::SZipZip64EndMismatch);
}

} // namespace

// A backward search over the last 65535 + 22 bytes in windows of 1027 bytes that overlap by 4,
// so that a signature straddling two windows is still seen. The signature nearest the end
// of the file wins; one whose 22-byte record would run past the end cannot be complete and
// is passed over. Position receives where the record's signature lies.
bool TZipFile::LocateEndOfCentralHeader(TZipEndOfCentralHeader& Header, std::int64_t& Position)
{
    const std::int64_t size = FStream->Size();
    const std::int64_t limit = std::min(size, END_SEARCH_LIMIT);
    std::int64_t LBackRead = SIGNATURE_LENGTH;
    platform::TBytes LBackBuf(END_SEARCH_WINDOW);
    while (LBackRead < limit) {
        if (LBackRead + (END_SEARCH_WINDOW - SIGNATURE_LENGTH) > limit)
            LBackRead = limit;
        else
            LBackRead += END_SEARCH_WINDOW - SIGNATURE_LENGTH;
        const std::int64_t windowStart = size - LBackRead;
        FStream->SetPosition(windowStart);
        const std::int64_t readCount = std::min(END_SEARCH_WINDOW, LBackRead);
        VerifyRead(*FStream, LBackBuf.data(), readCount);
        for (std::int64_t i = readCount - SIGNATURE_LENGTH; i >= 0; --i) {
            if (!IsEndSignatureAt(LBackBuf, i))
                continue;
            const std::int64_t signatureAt = windowStart + i;
            if (signatureAt + static_cast<std::int64_t>(ENDOFHEADER_SIZE) > size)
                continue;
            std::uint8_t record[ENDOFHEADER_FIXED_SIZE];
            if (i + static_cast<std::int64_t>(ENDOFHEADER_SIZE) <= readCount) {
                std::copy_n(LBackBuf.begin() + i + SIGNATURE_LENGTH, ENDOFHEADER_FIXED_SIZE, record);
            } else {
                FStream->SetPosition(signatureAt + SIGNATURE_LENGTH);
                VerifyRead(*FStream, record, ENDOFHEADER_FIXED_SIZE);
            }
            Header = DecodeEndOfCentralHeader(record);
            FComment.assign(Header.CommentLength, 0);
            if (Header.CommentLength != 0) {
                // A comment cut short by the end of the file keeps zeros in its missing part.
                FStream->SetPosition(signatureAt + static_cast<std::int64_t>(ENDOFHEADER_SIZE));
                FStream->Read(FComment.data(), Header.CommentLength);
            }
            Position = signatureAt;
            return true;
        }
    }
    return false;
}

void TZipFile::ReadCentralHeader()
{
    FFiles.clear();
    const std::int64_t size = FStream->Size();
    if (size == 0)
        return;
    TZipEndOfCentralHeader endHeader;
    std::int64_t endHeaderAt = 0;
    if (!LocateEndOfCentralHeader(endHeader, endHeaderAt))
        throw EZipException(TZipMessage::SZipErrorRead);
    FStream->SetPosition(endHeader.CentralDirOffset);
    FEndFileData = endHeader.CentralDirOffset;
    for (int n = 0; n < endHeader.CentralDirEntries; ++n) {
        TZipHeader header;
        std::uint8_t signature[SIGNATURE_LENGTH] = {};
        const std::int64_t got = FStream->Read(signature, SIGNATURE_LENGTH);
        if (got < SIGNATURE_LENGTH || DecodeSignature(signature) != SIGNATURE_CENTRALHEADER)
            throw EZipException(TZipMessage::SZipInvalidCentralHeader);
        std::uint8_t fixed[CENTRALHEADER_FIXED_SIZE];
        VerifyRead(*FStream, fixed, CENTRALHEADER_FIXED_SIZE);
        DecodeCentralHeaderFixed(fixed, header);
        header.FileName = ReadArray(*FStream, header.FileNameLength, size);
        header.ExtraField = ReadArray(*FStream, header.ExtraFieldLength, size);
        header.FileComment = ReadArray(*FStream, header.FileCommentLength, size);
        FFiles.push_back(std::move(header));
    }
    CheckDirectoryEndsAtEndRecord(*FStream, endHeader, endHeaderAt);
}

} // namespace zip
