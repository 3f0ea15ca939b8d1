#include "platform/directory_handle.h"

namespace platform {

EDirectoryError::EDirectoryError(TSystemFailure failure) : EFileError(SFolderNotCreated, std::move(failure)) {}

} // namespace platform
