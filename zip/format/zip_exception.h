// The engine's own error, raised with a message from the engine's message table. It keeps
// which message it was and, when the platform reported why, the system's failure, so a
// caller can tell one failure from another without reading the text.
#pragma once

#include "platform/errors.h"
#include "platform/text_format.h"
#include "zip/format/zip_messages.h"

#include <optional>
#include <string>
#include <utility>

namespace zip {

class EZipException : public platform::EError {
public:
    // The message's text with its placeholders filled by args.
    template <typename... Args>
    explicit EZipException(TZipMessage id, const Args&... args)
        : EZipException(TMade{}, id, platform::FormatText(ZipMessageText(id), args...), std::nullopt)
    {
    }

    // The message's text as it stands, raised because of cause (a write the system refused):
    // the cause is kept, not shown.
    static EZipException CausedBy(platform::TSystemFailure cause, TZipMessage id)
    {
        return EZipException(TMade{}, id, ZipMessageText(id), std::move(cause));
    }
    // The message's text filled with the failure's path, then details, then why it failed
    // (as platform::FormatSystemFailure does); the failure is kept.
    template <typename... Details>
    static EZipException FromFailure(TZipMessage id, platform::TSystemFailure failure, const Details&... details)
    {
        std::string text = platform::FormatSystemFailure(ZipMessageText(id), failure, details...);
        return EZipException(TMade{}, id, std::move(text), std::move(failure));
    }

    TZipMessage Message() const { return FMessage; }
    // What the system reported, when the platform said why.
    const std::optional<platform::TSystemFailure>& Cause() const { return FCause; }

private:
    // Marks the constructor that takes the text already made.
    struct TMade {};
    EZipException(TMade, TZipMessage id, const std::string& text, std::optional<platform::TSystemFailure> cause)
        : platform::EError(text), FMessage(id), FCause(std::move(cause))
    {
    }

    TZipMessage FMessage;
    std::optional<platform::TSystemFailure> FCause;
};

} // namespace zip
