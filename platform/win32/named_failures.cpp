/*
 * Pairs a path with the Windows code for a missing file, an existing file or a non-folder, and
 * leaves throwing to callers.
 */
#include "platform/errors.h"

#include <windows.h>

namespace platform {

TSystemFailure FileNotFoundFailure(std::string path)
{
    return TSystemFailure{std::move(path), ERROR_FILE_NOT_FOUND};
}

TSystemFailure FileExistsFailure(std::string path)
{
    return TSystemFailure{std::move(path), ERROR_FILE_EXISTS};
}

TSystemFailure NotAFolderFailure(std::string path)
{
    return TSystemFailure{std::move(path), ERROR_DIRECTORY};
}

} // namespace platform
