#include "platform/directory_handle.h"

namespace platform {

EDirectoryError::EDirectoryError(TSystemFailure failure)
    : EOSError(SFolderNotCreated, failure), FFailure(std::move(failure))
{
}

} // namespace platform
