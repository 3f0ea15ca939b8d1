#include "platform/file_stream.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/system_error_text.h"
#include "platform/win32/file_information.h"
#include "platform/win32/file_time.h"
#include "platform/win32/wide_text.h"

#include <algorithm>
#include <optional>
#include <windows.h>

namespace platform {

namespace {

// Largest single read or write handed to the system (a DWORD count).
constexpr std::int64_t MAX_IO_CHUNK = 1 << 30;

bool IsCreateMode(TFileOpenMode mode)
{
    return mode == TFileOpenMode::fmCreate || mode == TFileOpenMode::fmCreateExclusive;
}

[[noreturn]] void RaiseOpenFailure(const std::string& path, TFileOpenMode mode, DWORD errorCode)
{
    if (IsCreateMode(mode))
        throw EFCreateError(path, static_cast<int>(errorCode));
    throw EFOpenError(path, static_cast<int>(errorCode));
}

// A read or write the system refused, with its fixed text; the system's code is kept.
template <typename TError>
[[noreturn]] void RaiseStreamError(const char* text, const std::string& path, DWORD errorCode)
{
    throw TError(text, TSystemFailure{path, static_cast<int>(errorCode)});
}

// A seek, size query or resize the system refused: its text, the failure kept.
[[noreturn]] void RaiseStreamError(const std::string& path, DWORD errorCode)
{
    throw EStreamError(SystemErrorText(static_cast<int>(errorCode)), TSystemFailure{path, static_cast<int>(errorCode)});
}

struct TOpenParameters {
    DWORD Access;
    DWORD Share;
    DWORD Disposition;
};

// Readers let others read but not write; writers let nobody in.
TOpenParameters OpenParameters(TFileOpenMode mode)
{
    switch (mode) {
    case TFileOpenMode::fmOpenRead:
        return {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING};
    case TFileOpenMode::fmOpenReadWrite:
        return {GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING};
    case TFileOpenMode::fmCreate:
        return {GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS};
    case TFileOpenMode::fmCreateExclusive:
        return {GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW};
    }
    return {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING};
}

// Why a handle is not a file on disk: a name Windows keeps for a device ("NUL.txt") or a
// pipe opens that instead; none is read or written as a file.
std::optional<TSystemFailure> NotDiskFileFailure(HANDLE handle, const std::string& path)
{
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
        return std::nullopt;
    case FILE_TYPE_CHAR:
        return TSystemFailure{path, 0, TFailureReason::Device};
    case FILE_TYPE_PIPE:
        return TSystemFailure{path, 0, TFailureReason::NamedPipe};
    default:
        return TSystemFailure{path, 0, TFailureReason::NotRegularFile};
    }
}

} // namespace

TFileStream::TFileStream(const std::string& path, TFileOpenMode mode) : FFileName(path), FHandle(INVALID_HANDLE_VALUE)
{
    if (path.empty())
        RaiseOpenFailure(path, mode, ERROR_PATH_NOT_FOUND);
    // An existing read-only, hidden or system file, or a folder, is not replaced.
    if (mode == TFileOpenMode::fmCreate) {
        if (const int refusal = ReplaceRefusal(path))
            RaiseOpenFailure(path, mode, static_cast<DWORD>(refusal));
    }
    const TOpenParameters open = OpenParameters(mode);
    FHandle = ::CreateFileW(win32::ToWide(path).c_str(), open.Access, open.Share, nullptr, open.Disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (FHandle == INVALID_HANDLE_VALUE)
        RaiseOpenFailure(path, mode, ::GetLastError());
    if (const auto failure = NotDiskFileFailure(FHandle, path)) {
        ::CloseHandle(FHandle);
        FHandle = INVALID_HANDLE_VALUE;
        if (IsCreateMode(mode))
            throw EFCreateError(*failure);
        throw EFOpenError(*failure);
    }
    FPosition = 0;
}

TFileStream::TFileStream(THandle handle, std::string path) : FFileName(std::move(path)), FHandle(handle) {}

TFileStream::~TFileStream()
{
    if (FHandle != INVALID_HANDLE_VALUE)
        ::CloseHandle(FHandle);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    DWORD got = 0;
    if (!::ReadFile(FHandle, buffer, static_cast<DWORD>(std::min(count, MAX_IO_CHUNK)), &got, nullptr)) {
        FPosition = -1;
        RaiseStreamError<EReadError>(SReadError, FFileName, ::GetLastError());
    }
    Advance(got);
    return got;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    DWORD put = 0;
    if (!::WriteFile(FHandle, buffer, static_cast<DWORD>(std::min(count, MAX_IO_CHUNK)), &put, nullptr)) {
        FPosition = -1;
        RaiseStreamError<EWriteError>(SWriteError, FFileName, ::GetLastError());
    }
    Advance(put);
    return put;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    if (SeekStaysAt(offset, origin))
        return FPosition;
    DWORD method = FILE_BEGIN;
    if (origin == TSeekOrigin::soCurrent)
        method = FILE_CURRENT;
    else if (origin == TSeekOrigin::soEnd)
        method = FILE_END;
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER result{};
    if (!::SetFilePointerEx(FHandle, distance, &result, method)) {
        FPosition = -1;
        RaiseStreamError(FFileName, ::GetLastError());
    }
    FPosition = result.QuadPart;
    return result.QuadPart;
}

std::int64_t TFileStream::Size()
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(FHandle, &size))
        RaiseStreamError(FFileName, ::GetLastError());
    return size.QuadPart;
}

TFileFacts TFileStream::Facts()
{
    // Attributes, times and size without the volume's serial number, which
    // GetFileInformationByHandle would ask for too.
    const std::optional<FILE_BASIC_INFO> basic = win32::BasicInformationOf(FHandle);
    LARGE_INTEGER size{};
    if (!basic || !::GetFileSizeEx(FHandle, &size))
        RaiseStreamError(FFileName, ::GetLastError());
    TFileFacts facts;
    facts.Size = size.QuadPart;
    facts.LastWriteTime = win32::FileTimeToUnixSeconds(win32::FileTimeOf(basic->LastWriteTime));
    facts.DosAttributes = basic->FileAttributes;
    return facts;
}

void TFileStream::SetSize(std::int64_t newSize)
{
    // The end of a file is set at the file pointer; the position is kept as it was.
    const std::int64_t position = Position();
    Seek(newSize, TSeekOrigin::soBeginning);
    if (!::SetEndOfFile(FHandle)) {
        const DWORD error = ::GetLastError();
        Seek(position, TSeekOrigin::soBeginning);
        RaiseStreamError(FFileName, error);
    }
    Seek(position, TSeekOrigin::soBeginning);
}

void TFileStream::FlushToDisk()
{
    if (!::FlushFileBuffers(FHandle))
        RaiseStreamError<EWriteError>(SWriteError, FFileName, ::GetLastError());
}

} // namespace platform
