/*
 * Builds the folder error on the shared file error, and forwards the short refusal query, dropping
 * its existence result.
 */
#include "platform/directory_handle.h"

namespace platform {

EDirectoryError::EDirectoryError(TSystemFailure failure) : EFileError(SFolderNotCreated, std::move(failure)) {}

int TDirectoryHandle::ReplaceRefusal(const std::string& name) const
{
    bool exists = false;
    return ReplaceRefusal(name, exists);
}

} // namespace platform
