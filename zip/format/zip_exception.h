// The engine's own error, raised with a message from the engine's message table.
#pragma once

#include "platform/errors.h"
#include "platform/text_format.h"
#include "zip/format/zip_messages.h"

namespace zip {

class EZipException : public platform::EError {
public:
    using platform::EError::EError;

    template <typename... Args>
    explicit EZipException(TZipMessage id, const Args&... args)
        : platform::EError(platform::FormatText(ZipMessageText(id), args...))
    {
    }
};

} // namespace zip
