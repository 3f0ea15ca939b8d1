/*
 * Holds the text of each engine error in one table and finds it by identifier. The texts go out
 * with their placeholders unfilled and EZipException fills them from its arguments, so a
 * placeholder here and the arguments where the error is raised must change together. The table is
 * constant and lives as long as the program, which lets lookups return references instead of
 * copies.
 */
#include "zip/format/zip_messages.h"

#include <array>
#include <utility>

namespace zip {

namespace {

// The size must follow the enum: a row too many does not compile, while a row too few leaves a
// blank pair whose identifier is the enum's first value and whose text is empty. Placeholders are
// filled in order, so their order is part of each message. SZipFolderNotCreated, for one, fits
// EZipException::FromFailure, which supplies the failure's path, then the details, then the
// reason.
const std::array<std::pair<TZipMessage, std::string>, 31> MESSAGES = {{
    {TZipMessage::SZipInvalidArgument, "Invalid argument"},
    {TZipMessage::SZipStreamReadError, "Stream read error"},
    {TZipMessage::SZipErrorRead, "Error reading zip file"},
    {TZipMessage::SZipErrorWrite, "Error writing zip file"},
    {TZipMessage::SZipInvalidCentralHeader, "Invalid Zip Central Header signature"},
    {TZipMessage::SZipInvalidLocalHeader, "Invalid Zip Local Header signature"},
    {TZipMessage::SZipNotOpen, "File must be open"},
    {TZipMessage::SZipNoRead, "File must be open for reading"},
    {TZipMessage::SZipNoWrite, "File must be open for writing"},
    {TZipMessage::SZipFileNameEmpty, "File name must not be empty"},
    {TZipMessage::SZipNotSupported, "Support for compression method not registered: %s"},
    {TZipMessage::SZipFileCountExceeded, "The number of files has been exceeded"},
    {TZipMessage::SZipFileNotFound, "The specified file was not found"},
    {TZipMessage::SZipEntryTooLarge, "\"%s\" is 4 GiB or larger; a zip file without ZIP64 cannot hold it"},
    {TZipMessage::SZipArchiveTooLarge,
     "Adding \"%s\" would take the zip file past 4 GiB, which it cannot hold without ZIP64"},
    {TZipMessage::SZipEntrySizeMismatch, "The size of \"%s\" does not match the zip file's directory"},
    {TZipMessage::SZipEntryCrcMismatch, "The CRC-32 of \"%s\" does not match: the entry is damaged"},
    {TZipMessage::SZipEntryOutsideFolder, "The entry \"%s\" would be written outside the destination folder"},
    {TZipMessage::SZipEntryCompressedSizeMismatch,
     "The compressed data of \"%s\" does not end where the zip file's directory says: the entry is damaged"},
    {TZipMessage::SZipEntryEncrypted, "\"%s\" is encrypted; encrypted entries are not supported"},
    {TZipMessage::SZipEntryOverlaps,
     "The data of \"%s\" overlaps the data of \"%s\": the zip file is damaged or made to deceive"},
    {TZipMessage::SZipEntryStreamClosed, "An entry's data cannot be read after its zip file was closed"},
    {TZipMessage::SZipFolderNotCreated, "Cannot create the folder \"%s\" for the entry \"%s\". %s"},
    {TZipMessage::SZipSourceLongerThanSize,
     "\"%s\" holds more data than its size says: it grew while it was read, or it is not an ordinary file"},
    // A platform refusal followed by the name it is about.
    {TZipMessage::SZipNamedRefusal, "%s: \"%s\""},
    {TZipMessage::SZipDirectoryCountMismatch,
     "The central directory does not end where the end record's entry count and size say: the zip file is damaged"},
    {TZipMessage::SZipDirectoryNotAtEnd,
     "The central directory does not end where the end record begins: the zip file is damaged"},
    {TZipMessage::SZipZip64EndMismatch,
     "The ZIP64 end record does not agree with the end record: the zip file is damaged"},
    {TZipMessage::SZipEntryNameReserved,
     "The entry \"%s\" has the name of the record an install keeps in the destination folder"},
    {TZipMessage::SZipEntryNameHasColon,
     "The entry \"%s\" has a name that Windows cannot hold: a file name may not contain ':'"},
    {TZipMessage::SZipEntryDeviceName, "The entry \"%s\" uses \"%s\", a device name Windows reserves"},
}};

} // namespace

const std::string& ZipMessageText(TZipMessage id)
{
    // Rows are matched by identifier, not by position, so their order is free; if an identifier
    // appeared twice, the first row would win.
    for (const auto& [key, text] : MESSAGES)
        if (key == id)
            return text;
    // Reached by an identifier that has no row. It is static because the function returns a
    // reference, and a plain local string would be gone by then.
    static const std::string unknown = "Unknown zip error";
    return unknown;
}

} // namespace zip
