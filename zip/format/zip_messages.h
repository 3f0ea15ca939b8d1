// The engine's message texts, kept in one table and looked up by identifier when raised.
#pragma once

#include <string>

namespace zip {

enum class TZipMessage {
    SZipInvalidArgument,
    SZipStreamReadError,
    SZipErrorRead,
    SZipErrorWrite,
    SZipInvalidCentralHeader,
    SZipInvalidLocalHeader,
    SZipNotOpen,
    SZipNoRead,
    SZipNoWrite,
    SZipFileNameEmpty,
    SZipNotSupported,
    SZipFileCountExceeded,
    SZipFileNotFound,
    SZipEntryTooLarge,
    SZipArchiveTooLarge,
    SZipEntrySizeMismatch,
    SZipEntryCrcMismatch,
    SZipEntryOutsideFolder,
    SZipEntryCompressedSizeMismatch,
    SZipEntryEncrypted,
    SZipEntryOverlaps,
    SZipEntryStreamClosed,
    SZipFolderNotCreated,
    SZipSourceLongerThanSize,
    SZipNamedRefusal,
    SZipDirectoryCountMismatch,
    SZipDirectoryNotAtEnd,
    SZipZip64EndMismatch,
    SZipEntryNameReserved,
    SZipEntryNameHasColon,
    SZipEntryDeviceName,
};

// The text for an identifier, with its placeholders ("%s", "%d") unfilled.
const std::string& ZipMessageText(TZipMessage id);

} // namespace zip
