/*
 * Turns short or failed transfers on a stream into the engine's own exceptions. VerifyRead and
 * VerifyWrite let ReadBuffer and WriteBuffer detect the failure and convert it through
 * RaiseVerifyFailure. WriteHeaderAndData loops over Write itself, because the error it raises
 * depends on how many bytes had already gone out.
 */
#include "zip/archive/verified_io.h"

#include "zip/format/zip_exception.h"

namespace zip {

namespace {

// The engine's error for a failed read or write, keeping the system's cause when the
// stream gave one.
[[noreturn]] void RaiseVerifyFailure(TZipMessage id, const platform::EStreamError& error)
{
    if (error.Cause())
        throw EZipException::CausedBy(*error.Cause(), id);
    throw EZipException(id);
}

} // namespace

void VerifyRead(platform::TStream& stream, void* buffer, std::int64_t count)
{
    try {
        stream.ReadBuffer(buffer, count);
    } catch (const platform::EReadError& error) {
        RaiseVerifyFailure(TZipMessage::SZipErrorRead, error);
    }
}

void VerifyWrite(platform::TStream& stream, const void* buffer, std::int64_t count)
{
    try {
        stream.WriteBuffer(buffer, count);
    } catch (const platform::EWriteError& error) {
        RaiseVerifyFailure(TZipMessage::SZipErrorWrite, error);
    }
}

void WriteHeaderAndData(platform::TStream& stream, const platform::TBytes& record, std::size_t headerSize)
{
    std::size_t done = 0;
    try {
        while (done < record.size()) {
            const std::int64_t put = stream.Write(record.data() + done, static_cast<std::int64_t>(record.size() - done));
            // A write that moves nothing counts as a failure, or the loop would never end.
            if (put <= 0)
                throw platform::EWriteError(platform::SWriteError);
            done += static_cast<std::size_t>(put);
        }
    } catch (const platform::EWriteError& error) {
        // With headerSize 40, a failure at done = 39 becomes the engine's error; at done = 40 the
        // header is complete and the stream's error passes on unchanged.
        if (done < headerSize)
            RaiseVerifyFailure(TZipMessage::SZipErrorWrite, error);
        throw;
    }
}

void VerifySourceEnded(platform::TStream& source, const std::string& name)
{
    std::uint8_t probe = 0;
    if (source.Read(&probe, 1) > 0)
        throw EZipException(TZipMessage::SZipSourceLongerThanSize, name);
}

} // namespace zip
