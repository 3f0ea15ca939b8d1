/*
 * Pairs a path with the errno value for a missing file, an existing file or something that is not
 * a folder.
 */
#include "platform/errors.h"

#include <cerrno>

namespace platform {

TSystemFailure FileNotFoundFailure(std::string path)
{
    return TSystemFailure{std::move(path), ENOENT};
}

TSystemFailure FileExistsFailure(std::string path)
{
    return TSystemFailure{std::move(path), EEXIST};
}

TSystemFailure NotAFolderFailure(std::string path)
{
    return TSystemFailure{std::move(path), ENOTDIR};
}

} // namespace platform
