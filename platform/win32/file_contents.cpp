#include "platform/file_contents.h"

#include "platform/errors.h"
#include "platform/file_stream.h"

#include <windows.h>

namespace platform {

namespace {

// A character device that is not a console (NUL, a port): a console's input ends when the
// operator ends it, a device's may never.
bool IsDeviceOtherThanConsole(HANDLE handle)
{
    DWORD mode = 0;
    return ::GetFileType(handle) == FILE_TYPE_CHAR && !::GetConsoleMode(handle, &mode);
}

} // namespace

// Read in blocks until the file delivers nothing: the size of a pipe says nothing.
void ReadFileInBlocks(const std::string& path, const TBlockReader& consume)
{
    TFileStream file(path, TFileOpenMode::fmOpenRead);
    if (IsDeviceOtherThanConsole(file.Handle()))
        throw EFOpenError(TSystemFailure{path, 0, TFailureReason::Device});
    std::string block(64 * 1024, '\0');
    for (;;) {
        const std::int64_t got = file.Read(block.data(), static_cast<std::int64_t>(block.size()));
        if (got <= 0)
            return;
        consume(block.data(), static_cast<std::size_t>(got));
    }
}

} // namespace platform
