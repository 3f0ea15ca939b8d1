/*
 * Refuses names that could not be extracted again, testing the encoding first, then ':', then
 * single characters, and asks for the shown name only once a test has failed.
 */
#include "zip/format/entry_name_check.h"

#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/text_format.h"
#include "zip/format/zip_exception.h"

namespace zip {

namespace {

bool IsRefusedCharacter(char c)
{
    // Plain char may be signed: byte 0xC3 would then be negative, fall below 0x20 and get names
    // with accented letters refused.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || c == '"' || c == '<' || c == '>' || c == '|' || c == '*' || c == '?';
}

std::string Named(const char* message, const std::string& shownName)
{
    return platform::FormatText(ZipMessageText(TZipMessage::SZipNamedRefusal), message, shownName);
}

} // namespace

void CheckEntryNameComesBackOut(const std::string& name, TEntryNameScope scope, const std::string& shownName)
{
    // The lambda selects the overload below, which runs it before this call returns, so capturing
    // by reference holds.
    CheckEntryNameComesBackOut(name, scope, [&] { return shownName; });
}

void CheckEntryNameComesBackOut(const std::string& name, TEntryNameScope scope,
                                const std::function<std::string()>& shownName)
{
    if (!platform::IsWellFormedUTF8(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()))
        throw platform::EEncodingError(Named(platform::SNoMappingForUnicode, shownName()));
    if (name.find(':') != std::string::npos)
        throw platform::EPathError(Named(platform::SPathFormatNotSupported, shownName()));
    for (const char c : name) {
        if (IsRefusedCharacter(c) || (c == '\\' && scope != TEntryNameScope::WithFolders))
            throw platform::EPathError(Named(platform::SInvalidCharsInPath, shownName()));
    }
}

} // namespace zip
