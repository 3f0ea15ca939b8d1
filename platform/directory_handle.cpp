#include "platform/directory_handle.h"

#include "platform/text_format.h"

namespace platform {

EDirectoryError::EDirectoryError(std::string path, std::string reason)
    : EOSError(FormatText(SFolderNotCreated, path, reason)), FPath(std::move(path)), FReason(std::move(reason))
{
}

} // namespace platform
