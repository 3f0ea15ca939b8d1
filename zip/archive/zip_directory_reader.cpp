// Finding the end record and loading the central directory of an opened archive.
#include "zip/archive/verified_io.h"
#include "zip/format/zip_exception.h"
#include "zip/archive/zip_file.h"

#include <algorithm>

namespace zip {

namespace {

// The longest comment (65535 bytes) and the 22-byte record it follows.
constexpr std::int64_t END_SEARCH_LIMIT = MAX_ZIP_COMMENT + ENDOFHEADER_SIZE;
constexpr std::int64_t END_SEARCH_WINDOW = 1027;
constexpr std::int64_t SIGNATURE_SIZE = 4;

bool IsEndSignatureAt(const platform::TBytes& buffer, std::int64_t i)
{
    const auto at = [&](std::int64_t k) { return static_cast<std::uint32_t>(buffer[static_cast<std::size_t>(i + k)]); };
    return (at(0) | (at(1) << 8) | (at(2) << 16) | (at(3) << 24)) == SIGNATURE_ZIPENDOFHEADER;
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

} // namespace

// A backward search over the last 65535 + 22 bytes in windows of 1027 bytes that overlap by 4,
// so that a signature straddling two windows is still seen. The signature nearest the end
// of the file wins; one whose 22-byte record would run past the end cannot be complete and
// is passed over.
bool TZipFile::LocateEndOfCentralHeader(TZipEndOfCentralHeader& Header)
{
    const std::int64_t size = FStream->Size();
    const std::int64_t limit = std::min(size, END_SEARCH_LIMIT);
    std::int64_t LBackRead = SIGNATURE_SIZE;
    platform::TBytes LBackBuf(END_SEARCH_WINDOW);
    while (LBackRead < limit) {
        if (LBackRead + (END_SEARCH_WINDOW - SIGNATURE_SIZE) > limit)
            LBackRead = limit;
        else
            LBackRead += END_SEARCH_WINDOW - SIGNATURE_SIZE;
        const std::int64_t windowStart = size - LBackRead;
        FStream->SetPosition(windowStart);
        const std::int64_t readCount = std::min(END_SEARCH_WINDOW, LBackRead);
        VerifyRead(*FStream, LBackBuf.data(), readCount);
        for (std::int64_t i = readCount - SIGNATURE_SIZE; i >= 0; --i) {
            if (!IsEndSignatureAt(LBackBuf, i))
                continue;
            const std::int64_t signatureAt = windowStart + i;
            if (signatureAt + static_cast<std::int64_t>(ENDOFHEADER_SIZE) > size)
                continue;
            std::uint8_t record[ENDOFHEADER_FIXED_SIZE];
            if (i + static_cast<std::int64_t>(ENDOFHEADER_SIZE) <= readCount) {
                std::copy_n(LBackBuf.begin() + i + SIGNATURE_SIZE, ENDOFHEADER_FIXED_SIZE, record);
            } else {
                FStream->SetPosition(signatureAt + SIGNATURE_SIZE);
                VerifyRead(*FStream, record, ENDOFHEADER_FIXED_SIZE);
            }
            Header = DecodeEndOfCentralHeader(record);
            FComment.assign(Header.CommentLength, 0);
            if (Header.CommentLength != 0) {
                // A comment cut short by the end of the file keeps zeros in its missing part.
                FStream->SetPosition(signatureAt + static_cast<std::int64_t>(ENDOFHEADER_SIZE));
                FStream->Read(FComment.data(), Header.CommentLength);
            }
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
    if (!LocateEndOfCentralHeader(endHeader))
        throw EZipException(TZipMessage::SZipErrorRead);
    FStream->SetPosition(endHeader.CentralDirOffset);
    FEndFileData = endHeader.CentralDirOffset;
    for (int n = 0; n < endHeader.CentralDirEntries; ++n) {
        TZipHeader header;
        std::uint8_t signature[SIGNATURE_SIZE] = {};
        const std::int64_t got = FStream->Read(signature, SIGNATURE_SIZE);
        const std::uint32_t value = signature[0] | (signature[1] << 8) | (signature[2] << 16) |
                                    (static_cast<std::uint32_t>(signature[3]) << 24);
        if (got < SIGNATURE_SIZE || value != SIGNATURE_CENTRALHEADER)
            throw EZipException(TZipMessage::SZipInvalidCentralHeader);
        std::uint8_t fixed[CENTRALHEADER_FIXED_SIZE];
        VerifyRead(*FStream, fixed, CENTRALHEADER_FIXED_SIZE);
        DecodeCentralHeaderFixed(fixed, header);
        header.FileName = ReadArray(*FStream, header.FileNameLength, size);
        header.ExtraField = ReadArray(*FStream, header.ExtraFieldLength, size);
        header.FileComment = ReadArray(*FStream, header.FileCommentLength, size);
        FFiles.push_back(std::move(header));
    }
}

} // namespace zip
