#include "platform/errors.h"

#include "platform/paths.h"
#include "platform/system_error_text.h"
#include "platform/text_format.h"

namespace platform {

std::string FormatSystemFailure(const char* pattern, const TSystemFailure& failure)
{
    std::string absolute = failure.Path;
    try {
        absolute = ExpandFileName(failure.Path);
    } catch (const EError&) {
        // Without a current folder the path is shown as given.
    }
    return FormatText(pattern, absolute, SystemErrorText(failure.Code));
}

EFOpenError::EFOpenError(TSystemFailure failure)
    : EStreamError(FormatSystemFailure(SFOpenErrorEx, failure)), FFailure(std::move(failure))
{
}

EFCreateError::EFCreateError(TSystemFailure failure)
    : EStreamError(FormatSystemFailure(SFCreateErrorEx, failure)), FFailure(std::move(failure))
{
}

} // namespace platform
