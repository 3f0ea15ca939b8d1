// The fixed update paths: the update archive and the folder it is unpacked into.
#pragma once

namespace commands {

#ifdef _WIN32
inline constexpr const char* UPDATE_ARCHIVE_PATH = "D:\\Vordanquelix\\Update\\Balomix.zip";
inline constexpr const char* UPDATE_EXTRACTION_FOLDER = "D:\\Vordanquelix\\";
#else
// Drive D: is where Linux commonly mounts it, /mnt/d.
inline constexpr const char* UPDATE_ARCHIVE_PATH = "/mnt/d/Vordanquelix/Update/Balomix.zip";
inline constexpr const char* UPDATE_EXTRACTION_FOLDER = "/mnt/d/Vordanquelix/";
#endif

} // namespace commands
