/*
 * Decodes the local header that stands before an entry's data, either in full or just to learn how
 * long it is. Both readers start from the same helper, which fills a zeroed buffer, decodes it and
 * records whether the stream delivered enough. They move the stream as they go, so the order of
 * reads matters: the name and then the extra field follow the fixed part directly.
 */
#include "zip/archive/local_header_reader.h"

#include "zip/format/zip_exception.h"

namespace zip {

namespace {

// The signature and fixed fields, read whole or as far as the stream goes; Whole says
// which.
struct TLocalHeaderStart {
    std::uint32_t Signature = 0;
    TZipHeader Header;
    bool Whole = false;
};

TLocalHeaderStart ReadLocalHeaderStart(platform::TStream& stream)
{
    std::uint8_t bytes[LOCALHEADER_SIZE] = {};
    const std::int64_t got = stream.ReadUpTo(bytes, LOCALHEADER_SIZE);
    TByteReader in(bytes, static_cast<std::size_t>(got));
    TLocalHeaderStart start;
    start.Signature = in.U32();
    DecodeLocalHeaderFixed(in, start.Header);
    // Asked only after all fields are decoded, so it covers the signature and the fixed part
    // together.
    start.Whole = in.Ok();
    return start;
}

platform::TBytes ReadArray(platform::TStream& stream, std::uint16_t length)
{
    // Filled with zeros first, so a stream that ends early leaves the full length with a zero
    // tail.
    platform::TBytes bytes(length, 0);
    stream.ReadUpTo(bytes.data(), length);
    return bytes;
}

} // namespace

TZipHeader ReadLocalHeader(platform::TStream& stream)
{
    TLocalHeaderStart start = ReadLocalHeaderStart(stream);
    if (start.Signature != SIGNATURE_LOCALHEADER)
        throw EZipException(TZipMessage::SZipInvalidLocalHeader);
    TZipHeader& header = start.Header;
    header.FileName = ReadArray(stream, header.FileNameLength);
    header.ExtraField = ReadArray(stream, header.ExtraFieldLength);
    return header;
}

// Moves the stream and does not put it back. The signature is not checked here. A 9-byte name and
// a 28-byte extra field give LOCALHEADER_SIZE + 37.
std::int64_t LocalHeaderLength(platform::TStream& stream, std::int64_t offset)
{
    stream.SetPosition(offset);
    const TLocalHeaderStart start = ReadLocalHeaderStart(stream);
    if (!start.Whole)
        return LOCALHEADER_SIZE;
    return static_cast<std::int64_t>(LOCALHEADER_SIZE) + start.Header.FileNameLength + start.Header.ExtraFieldLength;
}

} // namespace zip
