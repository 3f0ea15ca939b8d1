/*
 * Reads identity, size and link count from the stream's open handle in a single query, so the path
 * is used only to report a failure.
 */
#include "platform/file_mark.h"

#include "platform/errors.h"
#include "platform/system_error_text.h"

#include <windows.h>

namespace platform {

TFileMark MarkOf(TFileStream& file)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.Handle(), &information)) {
        const int error = static_cast<int>(::GetLastError());
        throw EStreamError(SystemErrorText(error), TSystemFailure{file.FileName(), error});
    }
    // Widening comes before the shift, since a DWORD cannot be shifted by 32: high 1 and low 5
    // give 4294967301.
    const auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    return {{information.dwVolumeSerialNumber, join(information.nFileIndexHigh, information.nFileIndexLow)},
            static_cast<std::int64_t>(join(information.nFileSizeHigh, information.nFileSizeLow)),
            information.nNumberOfLinks};
}

} // namespace platform
