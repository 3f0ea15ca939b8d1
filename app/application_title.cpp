/*
 * Builds a caption from an executable's path by cutting the file name and lowering all but its
 * first UTF-8 character.
 */
#include "app/application_title.h"

#include "platform/paths.h"
#include "platform/text_case.h"

namespace app {

namespace {

// The bytes of the first UTF-8 character of text.
std::size_t FirstCharacterLength(const std::string& text)
{
    if (text.empty())
        return 0;
    std::size_t length = 1;
    // Bytes of the form 10xxxxxx continue a character, so a two-byte "É" gives 2 and is not split.
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

} // namespace

std::string ApplicationTitleOf(const std::string& executablePath)
{
    std::string name = platform::ExtractFileName(executablePath);
    // "MyTool.v2.bin" leaves "MyTool", later "Mytool"; without a dot the whole name stays.
    name = name.substr(0, name.find('.'));
    const std::size_t first = FirstCharacterLength(name);
    return name.substr(0, first) + platform::LowerCaseText(name.substr(first));
}

std::string ApplicationTitle()
{
    return ApplicationTitleOf(platform::ProgramFile());
}

} // namespace app
