// Exception types raised by the platform layer. Each carries the message text
// the operator sees; callers above pass them on unchanged.
#pragma once

#include "platform/text_format.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class EError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why an operation failed when no system code says it: reasons the platform names itself.
enum class TFailureReason {
    SystemCode,     // the host's error code, in TSystemFailure::Code
    NamedPipe,      // SIsNamedPipe
    Device,         // SIsDevice
    Socket,         // SIsSocket
    NotRegularFile, // SIsNotRegularFile
    FileInUse,      // SFileInUse
};

// What a failed operation reports: the path it worked on (as given) and why: the host's
// error code (errno on POSIX, GetLastError on Windows) or one of the platform's reasons.
struct TSystemFailure {
    std::string Path;
    int Code = 0;
    TFailureReason Reason = TFailureReason::SystemCode;
};

// A stream that failed: "Stream read error", "Stream write error" and the other fixed texts.
// When the host said why (errno on POSIX, GetLastError on Windows), the failure is kept
// as data, not shown in the text, so that a caller can tell a full disk from a closed pipe.
class EStreamError : public EError {
public:
    explicit EStreamError(const std::string& text, std::optional<TSystemFailure> cause = std::nullopt)
        : EError(text), FCause(std::move(cause))
    {
    }
    const std::optional<TSystemFailure>& Cause() const { return FCause; }

private:
    std::optional<TSystemFailure> FCause;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// The same failure for another path: what the operator asked for, not an inner step.
TSystemFailure FailureFor(std::string path, const TSystemFailure& failure);
// Failures named by meaning, with the host's code for them.
TSystemFailure FileNotFoundFailure(std::string path);
TSystemFailure FileExistsFailure(std::string path);
// Something that is not a folder where a folder is needed.
TSystemFailure NotAFolderFailure(std::string path);

// The path of a failure made absolute (as given when that cannot be told), and the text
// of why it failed: the system's text for the code, or the platform's own.
std::string FailurePathText(const TSystemFailure& failure);
std::string FailureReasonText(const TSystemFailure& failure);

// Fills pattern with the path made absolute, then the details in turn, then the text of
// why it failed: the one place where platform failures become message texts.
template <typename... Details>
std::string FormatSystemFailure(std::string_view pattern, const TSystemFailure& failure, const Details&... details)
{
    return FormatText(pattern, FailurePathText(failure), details..., FailureReasonText(failure));
}

// Text that cannot be decoded, or a bad count inside an encoded field.
class EEncodingError : public EError {
public:
    using EError::EError;
};

// A path the platform refuses: too long, bad format, invalid characters, missing parts.
class EPathError : public EError {
public:
    using EError::EError;
};

// An index outside the valid range: "Argument out of range".
class EArgumentOutOfRange : public EError {
public:
    using EError::EError;
};

// A failed system call reported with the system's own text.
class EOSError : public EError {
public:
    using EError::EError;
    // pattern filled as FormatSystemFailure does.
    EOSError(std::string_view pattern, const TSystemFailure& failure) : EError(FormatSystemFailure(pattern, failure))
    {
    }
};

// A file or folder the system refused: the message text made from the failure, and the
// failure itself (its path and why), so a caller can tell which path and which cause.
class EFileError : public EOSError {
public:
    EFileError(std::string_view pattern, TSystemFailure failure)
        : EOSError(pattern, failure), FFailure(std::move(failure))
    {
    }
    const TSystemFailure& Failure() const { return FFailure; }

private:
    TSystemFailure FFailure;
};

// "Cannot open file "%s". %s" / "Cannot create file "%s". %s", from the failure, or from
// the path and the host's error code.
class EFOpenError : public EFileError {
public:
    explicit EFOpenError(TSystemFailure failure);
    EFOpenError(std::string path, int code) : EFOpenError(TSystemFailure{std::move(path), code}) {}
};
class EFCreateError : public EFileError {
public:
    explicit EFCreateError(TSystemFailure failure);
    EFCreateError(std::string path, int code) : EFCreateError(TSystemFailure{std::move(path), code}) {}
};

inline constexpr const char* SOperationAborted = "Operation aborted";

// A silent cancellation: the operator stopped the work. Whoever started something undoes
// it and passes the exception on; nothing shows it as an error.
class EAbort : public EError {
public:
    EAbort() : EError(SOperationAborted) {}
};

inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SFOpenErrorEx = "Cannot open file \"%s\". %s";
inline constexpr const char* SFCreateErrorEx = "Cannot create file \"%s\". %s";
inline constexpr const char* SArgumentOutOfRange = "Argument out of range";
inline constexpr const char* SNoMappingForUnicode =
    "No mapping for the Unicode character exists in the target multi-byte code page";
inline constexpr const char* SInvalidCount = "Invalid count (%d)";
inline constexpr const char* SPathTooLong = "The specified path is too long";
inline constexpr const char* SPathFormatNotSupported = "The path format is not supported";
inline constexpr const char* SInvalidCharsInPath = "Invalid characters in path";
inline constexpr const char* SPathNotFound = "The specified path was not found";
inline constexpr const char* SFileNotFound = "The specified file was not found";
inline constexpr const char* SDriveNotFound = "The drive cannot be found";
inline constexpr const char* SFolderNotCreated = "Cannot create the folder \"%s\". %s";
inline constexpr const char* SStandardOutputError = "Cannot write to standard output. %s";
// Only regular files are read or written as files.
inline constexpr const char* SIsNamedPipe = "It is a named pipe (FIFO), not a regular file";
inline constexpr const char* SIsDevice = "It is a device, not a regular file";
inline constexpr const char* SIsSocket = "It is a socket, not a regular file";
inline constexpr const char* SIsNotRegularFile = "It is not a regular file";
// A file another process holds locked, or one a command is already writing.
inline constexpr const char* SFileInUse =
    "The process cannot access the file because it is being used by another process";

} // namespace platform

namespace platform {

// A lookup in a keyed collection that found nothing: "Item not found".
class EListError : public EError {
public:
    using EError::EError;
};

inline constexpr const char* SListItemNotFound = "Item not found";

} // namespace platform
