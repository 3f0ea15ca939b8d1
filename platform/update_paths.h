// The fixed update paths: the update archive and the folder it is unpacked into.
// Drive D: is where Linux commonly mounts it, /mnt/d.
#pragma once

namespace platform {

inline constexpr const char* UPDATE_ARCHIVE_PATH = "/mnt/d/Vordanquelix/Update/Balomix.zip";
inline constexpr const char* UPDATE_EXTRACTION_FOLDER = "/mnt/d/Vordanquelix/";

} // namespace platform
