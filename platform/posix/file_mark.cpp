/*
 * Takes a file's device, inode, size and link count from a single fstat on the open handle, so
 * they describe the opened file even if its path was renamed meanwhile.
 */
#include "platform/file_mark.h"

#include "platform/errors.h"
#include "platform/system_error_text.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

TFileMark MarkOf(TFileStream& file)
{
    struct stat info {};
    if (::fstat(file.Handle(), &info) != 0)
        throw EStreamError(SystemErrorText(errno), TSystemFailure{file.FileName(), errno});
    return {{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
            static_cast<std::int64_t>(info.st_size), static_cast<std::uint64_t>(info.st_nlink)};
}

} // namespace platform
