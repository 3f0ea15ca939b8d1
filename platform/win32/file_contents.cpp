#include "platform/file_contents.h"

#include "platform/errors.h"
#include "platform/win32/wide_text.h"

#include <string>
#include <windows.h>

namespace platform {

namespace {

// Closes the handle on every way out.
class THandleOwner {
public:
    explicit THandleOwner(HANDLE handle) : FHandle(handle) {}
    ~THandleOwner() { ::CloseHandle(FHandle); }
    THandleOwner(const THandleOwner&) = delete;
    THandleOwner& operator=(const THandleOwner&) = delete;
    HANDLE Handle() const { return FHandle; }

private:
    HANDLE FHandle;
};

// A character device that is not a console (NUL, a port): a console's input ends when the
// operator ends it, a device's may never.
bool IsDeviceOtherThanConsole(HANDLE handle)
{
    DWORD mode = 0;
    return ::GetFileType(handle) == FILE_TYPE_CHAR && !::GetConsoleMode(handle, &mode);
}

} // namespace

// Opened here rather than as a file stream, which takes files on disk only: a pipe and a
// console are read too. Read in blocks until the file delivers nothing (or a pipe's writer
// has gone): the size of a pipe says nothing.
void ReadFileInBlocks(const std::string& path, const TBlockReader& consume)
{
    if (path.empty())
        throw EFOpenError(path, ERROR_PATH_NOT_FOUND);
    const HANDLE handle = ::CreateFileW(win32::ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw EFOpenError(path, static_cast<int>(::GetLastError()));
    const THandleOwner file(handle);
    if (IsDeviceOtherThanConsole(file.Handle()))
        throw EFOpenError(TSystemFailure{path, 0, TFailureReason::Device});
    std::string block(64 * 1024, '\0');
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.Handle(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_BROKEN_PIPE)
                return;
            throw EReadError(SReadError, TSystemFailure{path, static_cast<int>(error)});
        }
        if (got == 0)
            return;
        consume(block.data(), static_cast<std::size_t>(got));
    }
}

} // namespace platform
