#include "zip/archive/verified_io.h"

#include "zip/format/zip_exception.h"

namespace zip {

void VerifyRead(platform::TStream& stream, void* buffer, std::int64_t count)
{
    try {
        stream.ReadBuffer(buffer, count);
    } catch (const platform::EReadError&) {
        throw EZipException(TZipMessage::SZipErrorRead);
    }
}

void VerifyWrite(platform::TStream& stream, const void* buffer, std::int64_t count)
{
    try {
        stream.WriteBuffer(buffer, count);
    } catch (const platform::EWriteError&) {
        throw EZipException(TZipMessage::SZipErrorWrite);
    }
}

void VerifySourceEnded(platform::TStream& source, const std::string& name)
{
    std::uint8_t probe = 0;
    if (source.Read(&probe, 1) > 0)
        throw EZipException(TZipMessage::SZipSourceLongerThanSize, name);
}

} // namespace zip
