/*
 * Supplies the two texts, path and reason, that FormatSystemFailure puts into a message. The open
 * and create exceptions add only their pattern; EFileError formats it and keeps the failure as
 * data.
 */
#include "platform/errors.h"

#include "platform/paths.h"
#include "platform/system_error_text.h"

namespace platform {

TSystemFailure FailureFor(std::string path, const TSystemFailure& failure)
{
    return TSystemFailure{std::move(path), failure.Code, failure.Reason};
}

std::string FailurePathText(const TSystemFailure& failure)
{
    try {
        return ExpandFileName(failure.Path);
    } catch (const EError&) {
        // Without a current folder the path is shown as given.
        return failure.Path;
    }
}

std::string FailureReasonText(const TSystemFailure& failure)
{
    // Only SystemCode leaves the switch and has Code looked up; the other reasons return a fixed
    // text and ignore Code, which may still be 0.
    switch (failure.Reason) {
    case TFailureReason::SystemCode:
        break;
    case TFailureReason::NamedPipe:
        return SIsNamedPipe;
    case TFailureReason::Device:
        return SIsDevice;
    case TFailureReason::Socket:
        return SIsSocket;
    case TFailureReason::NotRegularFile:
        return SIsNotRegularFile;
    case TFailureReason::FileInUse:
        return SFileInUse;
    }
    return SystemErrorText(failure.Code);
}

EFOpenError::EFOpenError(TSystemFailure failure) : EFileError(SFOpenErrorEx, std::move(failure)) {}

EFCreateError::EFCreateError(TSystemFailure failure) : EFileError(SFCreateErrorEx, std::move(failure)) {}

} // namespace platform
