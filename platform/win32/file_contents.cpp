#include "platform/file_contents.h"

#include "platform/file_stream.h"

namespace platform {

// Read in blocks until the file delivers nothing: the size of a pipe says nothing.
std::string ReadFileToEnd(const std::string& path)
{
    TFileStream file(path, TFileOpenMode::fmOpenRead);
    std::string text;
    std::string block(64 * 1024, '\0');
    for (;;) {
        const std::int64_t got = file.Read(block.data(), static_cast<std::int64_t>(block.size()));
        if (got <= 0)
            return text;
        text.append(block.data(), static_cast<std::size_t>(got));
    }
}

} // namespace platform
