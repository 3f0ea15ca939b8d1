#include "platform/paths.h"

#include "platform/errors.h"
#include "platform/system_error_text.h"
#include "platform/text_case.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <mutex>

namespace platform {

namespace {

// A path of this many UTF-16 characters or more is too long for the Win32 functions
// (MAX_PATH counts the terminating NUL); a folder must leave room for an 8.3 name.
constexpr std::size_t MAX_FILE_PATH = MAX_PATH;       // 260
constexpr std::size_t MAX_FOLDER_PATH = MAX_PATH - 12; // 248

// "\\?\" before a path switches off the Win32 length limit and name folding.
constexpr const char* EXTENDED_PREFIX = "\\\\?\\";

bool HasExtendedPrefix(const std::string& path)
{
    return path.starts_with(EXTENDED_PREFIX);
}

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where the path proper starts: after "\\?\" (and a "UNC\" behind it).
std::size_t PathStart(const std::string& path)
{
    if (!HasExtendedPrefix(path))
        return 0;
    return path.compare(4, 4, "UNC\\") == 0 ? 8 : 4;
}

// True when path holds a ':' that is not the one right after a drive letter.
bool HasMisplacedColon(const std::string& path)
{
    const std::size_t start = PathStart(path);
    const bool drive = path.size() >= start + 2 && IsDriveLetter(path[start]) && path[start + 1] == ':';
    const std::size_t rest = drive ? start + 2 : start;
    return path.find(':', rest) != std::string::npos;
}

void CheckLength(const std::string& path, std::size_t limit)
{
    if (!HasExtendedPrefix(path) && win32::Utf16Length(path) >= limit)
        throw EPathError(SPathTooLong);
}

// A network path ("\\server\share"), but not a local path behind the extended prefix.
bool IsNetworkPath(const std::string& path)
{
    if (path.starts_with("\\\\?\\UNC\\"))
        return true;
    return path.starts_with("\\\\") && !HasExtendedPrefix(path);
}

// How long a drive seen to exist is taken to exist without asking again. Extraction checks
// the drive of every entry's folder; asking the system each time costs more than writing
// a small file under Wine (a request to the mount manager). A drive that goes within this
// time fails the next file's creation with the system's own text instead.
constexpr ULONGLONG DRIVES_SEEN_MS = 1000;

bool DriveExists(char letter)
{
    static std::mutex lock;
    static DWORD seen = 0;
    static ULONGLONG seenAt = 0;
    const DWORD bit = DWORD{1} << ((letter | 0x20) - 'a');
    const std::lock_guard<std::mutex> guard(lock);
    const ULONGLONG now = ::GetTickCount64();
    // A drive not seen is always asked for anew, so that one just added is found at once.
    if ((seen & bit) == 0 || now - seenAt >= DRIVES_SEEN_MS) {
        seen = ::GetLogicalDrives();
        seenAt = now;
    }
    return (seen & bit) != 0;
}

} // namespace

std::string CurrentFolder()
{
    DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    while (size != 0) {
        std::wstring folder(size, L'\0');
        const DWORD length = ::GetCurrentDirectoryW(size, folder.data());
        if (length == 0)
            break;
        if (length < size)
            return win32::ToUtf8(folder.data(), length);
        size = length;
    }
    throw EOSError(SystemErrorText(static_cast<int>(::GetLastError())));
}

std::string ProgramFile()
{
    // The buffer grows until the whole path fits (a long path may pass MAX_PATH).
    for (DWORD size = MAX_PATH;; size *= 2) {
        std::wstring path(size, L'\0');
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
        if (length == 0)
            throw EOSError(SystemErrorText(static_cast<int>(::GetLastError())));
        if (length < size)
            return win32::ToUtf8(path.data(), length);
    }
}

bool IsRelativePath(const std::string& path)
{
    const bool rooted = !path.empty() && IsPathDelimiter(path.front());
    const bool drive = path.size() >= 2 && path[1] == ':';
    return !rooted && !drive;
}

namespace {

std::string FullPathName(const std::string& path)
{
    const std::wstring wide = win32::ToWide(path);
    DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    while (size != 0) {
        std::wstring full(size, L'\0');
        const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
        if (length < size)
            return win32::ToUtf8(full.data(), length);
        size = length;
    }
    throw EOSError(SystemErrorText(static_cast<int>(::GetLastError())));
}

} // namespace

std::string ExpandFileName(const std::string& path)
{
    if (path.empty())
        return path;
    const std::string full = FullPathName(path);
    // A last name that Windows keeps for a device ("C:\x\NUL.txt") comes back as the
    // device ("\\.\NUL"); the path the caller gave is what is meant, so its folder is
    // made absolute and the name kept as written.
    if (!full.starts_with("\\\\.\\") || path.starts_with("\\\\") || path.starts_with("//"))
        return full;
    const std::string folder = ExtractFilePath(path);
    return IncludeTrailingPathDelimiter(FullPathName(folder.empty() ? std::string(".") : folder)) +
           path.substr(folder.size());
}

std::string FoldPathName(const std::string& name)
{
    if (name == "." || name == "..")
        return name;
    const std::size_t kept = name.find_last_not_of(". ");
    if (kept != std::string::npos)
        return name.substr(0, kept + 1);
    // Dots and spaces only: ".. " acts as "..", ". " as "."; anything else vanishes.
    const std::size_t dots = name.find_last_not_of(' ') + 1;
    const std::string trimmed = name.substr(0, dots);
    return trimmed == "." || trimmed == ".." ? trimmed : std::string();
}

std::string HostNameKey(const std::string& name)
{
    return LowerCaseText(name);
}

std::string ReservedDeviceName(const std::string& name)
{
    // Windows drops the trailing dots and spaces, then the extension from the first dot,
    // then the spaces before it; what is left names the device.
    const std::string folded = FoldPathName(name);
    const std::string stem = folded.substr(0, folded.find('.'));
    const std::string device = stem.substr(0, stem.find_last_not_of(' ') + 1);
    static constexpr const char* DEVICES[] = {"con", "prn", "aux", "nul"};
    static constexpr const char* NUMBERED[] = {"com", "lpt"};
    // The digits 1 to 9, and the superscripts 1, 2 and 3 in UTF-8.
    static constexpr const char* NUMBERS[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9",
                                              "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    const std::string lower = LowerAsciiText(device);
    for (const char* reserved : DEVICES)
        if (lower == reserved)
            return device;
    for (const char* prefix : NUMBERED)
        for (const char* number : NUMBERS)
            if (lower == std::string(prefix) + number)
                return device;
    return {};
}

void CheckPath(const std::string& path)
{
    CheckLength(path, MAX_FILE_PATH);
    if (HasMisplacedColon(path))
        throw EPathError(SPathFormatNotSupported);
    if (path.find_first_not_of(' ') == std::string::npos || HasInvalidPathChars(path))
        throw EPathError(SInvalidCharsInPath);
}

void CheckFolderPath(const std::string& folder)
{
    CheckLength(folder, MAX_FOLDER_PATH);
    if (HasMisplacedColon(folder))
        throw EPathError(SPathFormatNotSupported);
    if (IsNetworkPath(folder))
        return;
    const std::size_t start = PathStart(folder);
    if (folder.size() >= start + 2 && folder[start + 1] == ':' && IsDriveLetter(folder[start]) &&
        !DriveExists(folder[start]))
        throw EPathError(SDriveNotFound);
}

void CheckFilePathLength(const std::string& path)
{
    CheckLength(path, MAX_FILE_PATH);
}

} // namespace platform
