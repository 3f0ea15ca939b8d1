#include "platform/directory_handle.h"

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/win32/file_information.h"
#include "platform/win32/wide_text.h"

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace platform {

// Each open folder is held without FILE_SHARE_DELETE: while the handle is open, nobody
// can rename, delete or replace that folder (nor, by Windows' rules, any folder above
// it), so the names below it reached by path stay where the handle is. Folders are
// opened with FILE_FLAG_OPEN_REPARSE_POINT, so a link or junction is seen, not followed;
// a link on an entry's way is refused (ReadLink gives no target).

namespace {

constexpr DWORD FOLDER_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE;

[[noreturn]] void RaiseFolderError(const std::string& path, DWORD error)
{
    throw EDirectoryError(TSystemFailure{path, static_cast<int>(error)});
}

HANDLE OpenFolderHandle(const std::string& path)
{
    return ::CreateFileW(win32::ToWide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FOLDER_SHARE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsReparsePoint(HANDLE handle)
{
    const std::optional<DWORD> attributes = win32::AttributesOf(handle);
    return attributes && (*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The volume of the folder open as handle; none when it cannot be read.
std::optional<std::uint64_t> VolumeOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information))
        return std::nullopt;
    return information.dwVolumeSerialNumber;
}

// The mark of a file on a volume known already, the same as MarkOf(TFileStream&) reads.
// GetFileInformationByHandle asks for the volume's serial number on every call, which costs
// more than the rest (under Wine a request to its server); the file's index and standard
// information come without it.
std::optional<TFileMark> MarkOnVolume(HANDLE handle, std::uint64_t volume)
{
    FILE_STANDARD_INFO standard{};
    FILE_INTERNAL_INFORMATION internal{};
    IO_STATUS_BLOCK status{};
    if (!::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        ::NtQueryInformationFile(handle, &status, &internal, sizeof internal, FileInternalInformation) < 0)
        return std::nullopt;
    return TFileMark{{volume, static_cast<std::uint64_t>(internal.IndexNumber.QuadPart)},
                     static_cast<std::int64_t>(standard.EndOfFile.QuadPart), standard.NumberOfLinks};
}

// Marks the file open as handle (with DELETE access) for removal when it is closed. A
// read-only file, as an extracted file may be before its rename, is made writable first:
// Windows refuses to remove it otherwise.
bool DeleteThroughHandle(HANDLE handle)
{
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        const DWORD writable = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        FILE_BASIC_INFO attributes{};
        attributes.FileAttributes = writable == 0 ? FILE_ATTRIBUTE_NORMAL : writable;
        ::SetFileInformationByHandle(handle, FileBasicInfo, &attributes, sizeof attributes);
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A file removed through a handle keeps its name until that handle is closed, and
// creating the name meanwhile is refused as access denied: the name is taken then, not
// the folder closed to us.
bool IsTakenName(const std::string& path, DWORD error)
{
    if (error != ERROR_ACCESS_DENIED)
        return false;
    return ::GetFileAttributesW(win32::ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES ||
           ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

} // namespace

TDirectoryHandle::TDirectoryHandle(THandle handle, std::string path)
    : FHandle(handle), FPath(std::move(path)), FVolume(VolumeOf(handle))
{
}

TDirectoryHandle::TDirectoryHandle(TDirectoryHandle&& other) noexcept
    : FHandle(other.FHandle), FPath(std::move(other.FPath)), FVolume(other.FVolume)
{
    other.FHandle = INVALID_HANDLE_VALUE;
}

TDirectoryHandle& TDirectoryHandle::operator=(TDirectoryHandle&& other) noexcept
{
    if (this != &other) {
        if (FHandle != INVALID_HANDLE_VALUE)
            ::CloseHandle(FHandle);
        FHandle = other.FHandle;
        FPath = std::move(other.FPath);
        FVolume = other.FVolume;
        other.FHandle = INVALID_HANDLE_VALUE;
    }
    return *this;
}

TDirectoryHandle::~TDirectoryHandle()
{
    if (FHandle != INVALID_HANDLE_VALUE)
        ::CloseHandle(FHandle);
}

TDirectoryHandle TDirectoryHandle::Open(const std::string& path, bool create)
{
    const std::string absolute = AbsoluteFolder(path);
    if (create) {
        TSystemFailure failure;
        if (!ForceDirectories(absolute, &failure))
            throw EDirectoryError(FailureFor(absolute, failure));
    }
    // The folder the caller chose may itself be reached through links: follow them here.
    const HANDLE handle =
        ::CreateFileW(win32::ToWide(absolute).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                      FOLDER_SHARE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        RaiseFolderError(absolute, ::GetLastError());
    return TDirectoryHandle(handle, absolute);
}

std::string TDirectoryHandle::ChildPath(const std::string& name) const
{
    return IncludeTrailingPathDelimiter(FPath) + name;
}

std::string TDirectoryHandle::CanonicalPath() const
{
    return platform::CanonicalPath(FPath);
}

std::optional<TDirectoryHandle> TDirectoryHandle::OpenFolder(const std::string& name, bool create) const
{
    const std::string path = ChildPath(name);
    for (int attempt = 0;; ++attempt) {
        const HANDLE handle = OpenFolderHandle(path);
        if (handle != INVALID_HANDLE_VALUE) {
            if (IsReparsePoint(handle)) {
                ::CloseHandle(handle);
                return std::nullopt;
            }
            const std::optional<DWORD> attributes = win32::AttributesOf(handle);
            if (attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                ::CloseHandle(handle);
                RaiseFolderError(path, ERROR_DIRECTORY);
            }
            return TDirectoryHandle(handle, path);
        }
        DWORD error = ::GetLastError();
        if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && create && attempt < 4) {
            if (::CreateDirectoryW(win32::ToWide(path).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            error = ::GetLastError();
        }
        RaiseFolderError(path, error);
    }
}

std::string TDirectoryHandle::ReadLink(const std::string& name) const
{
    // Links on an entry's way are not followed on Windows.
    RaiseFolderError(ChildPath(name), ERROR_NOT_SUPPORTED);
}

std::unique_ptr<TFileStream> TDirectoryHandle::CreateNewFile(const std::string& name) const
{
    // Created without sharing: nobody else can open the file until it is closed, after
    // its rename or its removal.
    const std::string path = ChildPath(name);
    const HANDLE handle = ::CreateFileW(win32::ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || IsTakenName(path, error))
            return nullptr;
        throw EFCreateError(path, static_cast<int>(error));
    }
    return std::make_unique<TFileStream>(handle, path);
}

std::unique_ptr<TFileStream> TDirectoryHandle::CreateOwnNewFile(const std::string& name) const
{
    // Without sharing a new file is as much the caller's as it can be already.
    return CreateNewFile(name);
}

void TDirectoryHandle::RenameHeldFile(const TFileStream& file, const std::string&, const std::string& to) const
{
    // Through the file's own handle, which was opened with DELETE access: the file is
    // never closed, and so never open to anyone else, before it has its new name.
    const std::wstring target = win32::ToWide(ChildPath(to));
    const std::size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
    if (!::SetFileInformationByHandle(file.Handle(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
        const DWORD error = ::GetLastError();
        throw EFCreateError(ChildPath(to), static_cast<int>(error));
    }
}

bool TDirectoryHandle::RemoveHeldFile(const TFileStream& file, const std::string&) const
{
    return DeleteThroughHandle(file.Handle());
}

bool TDirectoryHandle::RemoveUnusedFile(const std::string& name) const
{
    // A file some process still holds cannot be opened without sharing: only a leftover
    // is opened, and then removed through that very handle.
    constexpr DWORD access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
    const HANDLE handle = ::CreateFileW(win32::ToWide(ChildPath(name)).c_str(), access, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    constexpr DWORD notRegular = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    const std::optional<DWORD> attributes = win32::AttributesOf(handle);
    const bool regular = attributes && (*attributes & notRegular) == 0;
    const bool removed = regular && DeleteThroughHandle(handle);
    ::CloseHandle(handle);
    return removed;
}

int TDirectoryHandle::ReplaceRefusal(const std::string& name, bool& exists) const
{
    // One look, through a handle to what is named name itself (a link is not followed: a
    // move replaces the link). A name that cannot be opened for its attributes counts as
    // missing, as for GetFileAttributesW.
    const HANDLE handle = ::CreateFileW(win32::ToWide(ChildPath(name)).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    exists = handle != INVALID_HANDLE_VALUE;
    if (!exists)
        return 0;
    const std::optional<DWORD> attributes = win32::AttributesOf(handle);
    ::CloseHandle(handle);
    if (!attributes)
        return 0;
    // A folder is never replaced by a file; read-only, hidden and system files are kept.
    if ((*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return ERROR_ACCESS_DENIED;
    return ReplaceRefusalOfDosAttributes(*attributes);
}

void TDirectoryHandle::TakeOverPermissions(TFileStream&, const std::string&) const
{
    // A new file gets the access rights of its folder; the attributes come from the entry.
}

void TDirectoryHandle::TakeOverPermissions(TFileStream&, const TFilePermissions&) const
{
}

int TDirectoryHandle::ReplaceRefusal(const std::string& name, bool& exists,
                                     std::optional<TFilePermissions>& permissions) const
{
    // Nothing is taken over from the file replaced (TakeOverPermissions).
    permissions.reset();
    return ReplaceRefusal(name, exists);
}

bool TDirectoryHandle::Exists(const std::string& name) const
{
    return ::GetFileAttributesW(win32::ToWide(ChildPath(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void TDirectoryHandle::MoveClosedFile(const std::string& from, const std::string& to) const
{
    // A link is moved as itself (MoveFileEx never follows one).
    if (!::MoveFileExW(win32::ToWide(ChildPath(from)).c_str(), win32::ToWide(ChildPath(to)).c_str(),
                       MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = ::GetLastError();
        throw EFCreateError(ChildPath(to), static_cast<int>(error));
    }
}

bool TDirectoryHandle::MoveClosedFileIfFree(const std::string& from, const std::string& to) const
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when to exists.
    if (::MoveFileExW(win32::ToWide(ChildPath(from)).c_str(), win32::ToWide(ChildPath(to)).c_str(), 0))
        return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return false;
    throw EFCreateError(ChildPath(to), static_cast<int>(error));
}

bool TDirectoryHandle::ExchangeClosedFiles(const std::string&, const std::string&) const
{
    // Windows has no move that swaps two names in one step.
    return false;
}

bool TDirectoryHandle::RemoveClosedFile(const std::string& name) const
{
    return RemoveUnusedFile(name);
}

bool TDirectoryHandle::RemoveEmptyFolder(const std::string& name) const
{
    return ::RemoveDirectoryW(win32::ToWide(ChildPath(name)).c_str()) != 0;
}

int TDirectoryHandle::InUseRefusal(const std::string& name) const
{
    // Moving a file needs DELETE access, which the system grants only when every program
    // holding the file open lets it be deleted; sharing everything ourselves, that is the
    // only thing that can fail here.
    const HANDLE handle = ::CreateFileW(win32::ToWide(ChildPath(name)).c_str(), DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return 0;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? static_cast<int>(error) : 0;
}

std::unique_ptr<TFileStream> TDirectoryHandle::HoldFile(const std::string& name) const
{
    // Without sharing: nobody else opens the file until it is closed. A holder's file is
    // refused as a sharing violation, and while a holder removes it, as access denied:
    // both mean "wait".
    constexpr DWORD WAIT_MILLISECONDS = 20;
    // A removal ends at once when its holder closes the file: a name refused far longer
    // is refused for good (no rights), not being removed.
    constexpr int REMOVAL_WAITS = 500;
    const std::string path = ChildPath(name);
    for (int removalWaits = 0;;) {
        const HANDLE handle =
            ::CreateFileW(win32::ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            auto file = std::make_unique<TFileStream>(handle, path);
            const std::optional<DWORD> attributes = win32::AttributesOf(handle);
            if (!attributes || (*attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
                throw EFCreateError(path, ERROR_ACCESS_DENIED);
            return file;
        }
        const DWORD error = ::GetLastError();
        const bool held = error == ERROR_SHARING_VIOLATION;
        if (!held && (!IsTakenName(path, error) || ++removalWaits > REMOVAL_WAITS))
            throw EFCreateError(path, static_cast<int>(error));
        ::Sleep(WAIT_MILLISECONDS);
    }
}

std::optional<TFileMark> TDirectoryHandle::MarkOf(const std::string& name) const
{
    // Reading attributes is refused to no holder, whatever it shares.
    const std::string path = ChildPath(name);
    const HANDLE handle = ::CreateFileW(win32::ToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        throw EFCreateError(path, static_cast<int>(error));
    }
    TFileStream file(handle, path);
    if (FVolume)
        if (const std::optional<TFileMark> mark = MarkOnVolume(handle, *FVolume))
            return mark;
    return platform::MarkOf(file);
}

TFileMark TDirectoryHandle::MarkOfHeld(TFileStream& file) const
{
    if (FVolume)
        if (const std::optional<TFileMark> mark = MarkOnVolume(file.Handle(), *FVolume))
            return *mark;
    return platform::MarkOf(file);
}

void TDirectoryHandle::FlushToDisk() const
{
    // NTFS journals the changes of a folder's names itself.
}

void TDirectoryHandle::FlushFileSystem() const
{
    // Flushing a whole volume needs an administrator: each file is flushed instead.
}

} // namespace platform
