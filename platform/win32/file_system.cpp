/*
 * Looks up, creates, removes and re-marks files and folders, by path or through an open
 * TFileStream. Existence tests and ReplaceRefusal ask for attributes by name, which describes a
 * link itself; size, time, identity and canonical path go through a handle opened for metadata,
 * which follows links. A link whose target is gone therefore passes PathExists but has no size.
 * Failed system calls come back as none, false, an empty string or an error code. Nothing is
 * remembered between calls, so an answer may be outdated by the time it is used.
 */
#include "platform/file_system.h"

#include "platform/file_stream.h"
#include "platform/paths.h"
#include "platform/win32/file_information.h"
#include "platform/win32/file_time.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace platform {

namespace {

// This value has every bit set, so callers compare with it before testing single bits; otherwise a
// missing path would look like a read-only folder.
constexpr DWORD NO_ATTRIBUTES = INVALID_FILE_ATTRIBUTES;
// Files with any of these cannot be replaced by creating them anew.
constexpr DWORD UNREPLACEABLE = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

DWORD AttributesOf(const std::string& path)
{
    if (path.empty())
        return NO_ATTRIBUTES;
    return ::GetFileAttributesW(win32::ToWide(path).c_str());
}

// A handle that is closed when it goes out of scope.
class THandleScope {
public:
    explicit THandleScope(HANDLE handle) : FHandle(handle) {}
    ~THandleScope()
    {
        // A failed open is held too, so callers may return early without closing anything.
        if (Valid())
            ::CloseHandle(FHandle);
    }
    // A copy would close the same handle twice.
    THandleScope(const THandleScope&) = delete;
    THandleScope& operator=(const THandleScope&) = delete;

    bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

// Opens a file or folder (links followed) for its metadata only, sharing everything, so
// that a file another program holds open can still be looked at.
HANDLE OpenForMetadata(const std::string& path, DWORD access)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened at all.
    return ::CreateFileW(win32::ToWide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The costlier query, needed for the volume's serial number and the file index; FactsOf serves the
// rest.
std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    const THandleScope file(OpenForMetadata(path, FILE_READ_ATTRIBUTES));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.Valid() || !::GetFileInformationByHandle(file.Get(), &information))
        return std::nullopt;
    return information;
}

// Attributes, times and size of what path leads to, without the volume's serial number
// that InformationOf reads too.
struct TPathFacts {
    FILE_BASIC_INFO Basic{};
    FILE_STANDARD_INFO Standard{};
};

std::optional<TPathFacts> FactsOf(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    const THandleScope file(OpenForMetadata(path, FILE_READ_ATTRIBUTES));
    if (!file.Valid())
        return std::nullopt;
    TPathFacts facts;
    const std::optional<FILE_BASIC_INFO> basic = win32::BasicInformationOf(file.Get());
    // Both queries must succeed: half-filled facts would pass a zero size off as real.
    if (!basic || !::GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &facts.Standard, sizeof facts.Standard))
        return std::nullopt;
    facts.Basic = *basic;
    return facts;
}

} // namespace

// Two paths with equal identities lead to the same file, be it through hard links or symbolic
// ones. None when the path cannot be opened.
std::optional<TFileIdentity> FileIdentityOf(const std::string& path)
{
    const auto information = InformationOf(path);
    if (!information)
        return std::nullopt;
    // The index arrives in two halves: high 2 and low 3 make 0x200000003.
    const std::uint64_t index =
        (static_cast<std::uint64_t>(information->nFileIndexHigh) << 32) | information->nFileIndexLow;
    return TFileIdentity{information->dwVolumeSerialNumber, index};
}

bool FileExists(const std::string& path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != NO_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != NO_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path)
{
    return AttributesOf(path) != NO_ATTRIBUTES;
}

// Any reparse point counts, so a junction gives true as well.
bool IsSymbolicLink(const std::string& path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != NO_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string CanonicalPath(const std::string& path)
{
    if (path.empty())
        return {};
    // Access 0 is enough to ask for the final name, and works where reading would be refused.
    const THandleScope file(OpenForMetadata(path, 0));
    if (!file.Valid())
        return {};
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    // With no buffer the call returns the length needed, including the terminating NUL.
    DWORD size = ::GetFinalPathNameByHandleW(file.Get(), nullptr, 0, flags);
    if (size == 0)
        return {};
    std::wstring full(size, L'\0');
    size = ::GetFinalPathNameByHandleW(file.Get(), full.data(), size, flags);
    // On success the length comes without the NUL: for "\\?\C:\a" the first call gives 9, the
    // second 8. A result not below the buffer's size means the path has grown in between.
    if (size == 0 || size >= full.size())
        return {};
    std::string canonical = win32::ToUtf8(full.data(), size);
    // The result carries the extended prefix: "\\?\C:\..." or "\\?\UNC\server\...".
    if (canonical.starts_with("\\\\?\\UNC\\"))
        return "\\\\" + canonical.substr(8);
    if (canonical.starts_with("\\\\?\\"))
        return canonical.substr(4);
    return canonical;
}

// Makes the last folder of the path only; its parent must exist. The failure is written only when
// false is returned, and may be null.
bool CreateFolder(const std::string& folder, TSystemFailure* failure)
{
    if (folder.empty()) {
        if (failure)
            *failure = {folder, ERROR_PATH_NOT_FOUND};
        return false;
    }
    if (::CreateDirectoryW(win32::ToWide(folder).c_str(), nullptr))
        return true;
    const DWORD error = ::GetLastError();
    // An existing folder counts as success, but a file of that name does not. The error was saved
    // first because DirectoryExists makes system calls that can change it.
    if (error == ERROR_ALREADY_EXISTS && DirectoryExists(folder))
        return true;
    if (failure)
        *failure = {folder, static_cast<int>(error)};
    return false;
}

bool RemoveFile(const std::string& path)
{
    const std::wstring wide = win32::ToWide(path);
    if (::DeleteFileW(wide.c_str()))
        return true;
    // Windows keeps a read-only file from being deleted; ours may be removed anyway.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // Only the read-only attribute is worth a second try; other causes would fail again.
    if (attributes == NO_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return false;
    ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return ::DeleteFileW(wide.c_str()) != 0;
}

std::optional<std::int64_t> FileSizeOf(const std::string& path)
{
    const auto facts = FactsOf(path);
    // A folder has no size to report, so it gives none just as a missing path does.
    if (!facts || facts->Standard.Directory)
        return std::nullopt;
    return static_cast<std::int64_t>(facts->Standard.EndOfFile.QuadPart);
}

std::optional<std::int64_t> FileLastWriteTime(const std::string& path)
{
    const auto facts = FactsOf(path);
    if (!facts)
        return std::nullopt;
    return win32::FileTimeToUnixSeconds(win32::FileTimeOf(facts->Basic.LastWriteTime));
}

bool SetFileLastWriteTime(const std::string& path, std::int64_t unixSeconds)
{
    const auto time = win32::UnixSecondsToFileTime(unixSeconds);
    // Times that FILETIME cannot hold, such as those before 1601, are refused before anything is
    // opened.
    if (!time || path.empty())
        return false;
    const THandleScope file(OpenForMetadata(path, FILE_WRITE_ATTRIBUTES));
    // Creation and last-write time; the last-access time stays as it is.
    return file.Valid() && ::SetFileTime(file.Get(), &*time, nullptr, &*time);
}

bool SetFileLastWriteTime(TFileStream& file, std::int64_t unixSeconds)
{
    const auto time = win32::UnixSecondsToFileTime(unixSeconds);
    // Needs a stream opened for writing, as a handle from fmOpenRead lacks the right to change
    // times.
    return time && ::SetFileTime(file.Handle(), &*time, nullptr, &*time);
}

bool ApplyDosAttributes(TFileStream& file, std::uint32_t attributes)
{
    FILE_BASIC_INFO information{};
    // Zero times leave the times as they are.
    information.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    // A 0 passed on here would mean "leave the attributes alone", hence FILE_ATTRIBUTE_NORMAL to
    // clear them.
    return ::SetFileInformationByHandle(file.Handle(), FileBasicInfo, &information, sizeof information) != 0;
}

std::optional<std::uint32_t> DosAttributesOf(const std::string& path)
{
    const auto facts = FactsOf(path);
    if (!facts)
        return std::nullopt;
    return facts->Basic.FileAttributes;
}

bool ApplyDosAttributes(const std::string& path, std::uint32_t attributes)
{
    // Windows takes "no attributes" as FILE_ATTRIBUTE_NORMAL, which must stand alone.
    const DWORD applied = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return ::SetFileAttributesW(win32::ToWide(path).c_str(), applied) != 0;
}

int ReplaceRefusalOfDosAttributes(std::uint32_t attributes)
{
    // Read-only with archive, 0x21, shares bit 0x1 with the mask and is refused; archive alone,
    // 0x20, gives 0, meaning it may be replaced.
    return (attributes & UNREPLACEABLE) != 0 ? ERROR_ACCESS_DENIED : 0;
}

// TFileStream asks this before creating with CREATE_ALWAYS. Unlike ReplaceRefusalOfDosAttributes
// it refuses folders too.
int ReplaceRefusal(const std::string& path)
{
    const DWORD attributes = AttributesOf(path);
    // Nothing found means nothing to protect; if the path is bad, creating the file will report
    // it.
    if (attributes == NO_ATTRIBUTES)
        return 0;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | UNREPLACEABLE)) != 0)
        return ERROR_ACCESS_DENIED;
    return 0;
}

void TakeOverPermissions(TFileStream&, const std::string&)
{
    // A new file gets the access rights of its folder, as the target once did; the
    // attributes come from the entry.
}

} // namespace platform
