// The failures of an install that are about the install itself rather than an entry: an
// earlier install that cannot be brought to an end, and a record that cannot be trusted.
#pragma once

#include "platform/errors.h"

namespace commands {

class EInstallError : public platform::EError {
public:
    using platform::EError::EError;
};

// The destination folder, then the first failure's own message.
inline constexpr const char* SInstallNotRecovered =
    "An earlier interrupted install in \"%s\" could not be finished or undone: %s";
// The destination folder, then the path the record was set aside as.
inline constexpr const char* SInstallRecordUntrusted =
    "The record of an earlier install in \"%s\" cannot be trusted; it was set aside as \"%s\" and nothing was changed";

} // namespace commands
