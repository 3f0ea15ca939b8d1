// The archive object: opening, closing, directory queries and comments.
#include "zip/archive/zip_file.h"

#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/read_ahead_stream.h"
#include "platform/text_case.h"
#include "zip/codecs/compression_registry.h"
#include "zip/archive/verified_io.h"
#include "zip/format/zip_exception.h"

#include <algorithm>

namespace zip {

namespace {

// Central records are gathered and written in blocks of about this size.
constexpr std::size_t DIRECTORY_WRITE_BLOCK = 1024 * 1024;

bool IsOpenMode(TZipMode mode)
{
    return mode == zmRead || mode == zmReadWrite || mode == zmWrite;
}

// The block an archive opened for reading is read in.
constexpr std::int64_t READ_AHEAD_BLOCK = 128 * 1024;

// Expects a mode that IsOpenMode has accepted: the default branch stands for zmWrite, but zmClosed
// would land there too.
platform::TFileOpenMode FileModeFor(TZipMode mode)
{
    switch (mode) {
    case zmRead:
        return platform::TFileOpenMode::fmOpenRead;
    case zmReadWrite:
        return platform::TFileOpenMode::fmOpenReadWrite;
    default:
        return platform::TFileOpenMode::fmCreate;
    }
}

void TruncateTo(platform::TBytes& bytes, std::size_t limit)
{
    if (bytes.size() > limit)
        bytes.resize(limit);
}

// Cuts encoded text to at most limit bytes without splitting a character: in UTF-8 the
// cut moves back over continuation bytes; the single-byte code pages can be cut anywhere.
void TruncateTextTo(platform::TBytes& bytes, std::size_t limit, const platform::TEncoding& encoding)
{
    if (bytes.size() <= limit)
        return;
    // The size check above guarantees that bytes[limit] exists, so the loop may look at the first
    // byte to be dropped. With limit 65535 and a three-byte character starting at 65534,
    // bytes[65535] is a continuation byte, so the cut moves to 65534, finds the lead byte there
    // and stops: the whole character goes.
    std::size_t cut = limit;
    if (&encoding == &platform::TEncoding::UTF8())
        while (cut > 0 && (bytes[cut] & 0xC0) == 0x80)
            --cut;
    bytes.resize(cut);
}

} // namespace

TZipFile::TZipFile()
{
    InitializeCompressionHandlers();
}

TZipFile::~TZipFile()
{
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; callers that must know call Close themselves.
    }
}

void TZipFile::Open(const std::string& ZipFileName, TZipMode OpenMode)
{
    Close();
    // Refused before the file is touched, since FileModeFor would turn zmClosed into fmCreate.
    if (!IsOpenMode(OpenMode))
        throw EZipException(TZipMessage::SZipInvalidArgument);
    std::unique_ptr<platform::TStream> fileStream =
        std::make_unique<platform::TFileStream>(ZipFileName, FileModeFor(OpenMode));
    // Read in blocks: the directory's records and the headers and data of small entries lie
    // close together, and one system call each would cost more than decoding them.
    if (OpenMode == zmRead)
        fileStream = std::make_unique<platform::TReadAheadStream>(std::move(fileStream), READ_AHEAD_BLOCK);
    Open(*fileStream, OpenMode);
    // Ownership moves only now: the inner Open begins with Close, which destroys whatever
    // FFileStream holds. If that Open throws, the local pointer releases the file.
    FFileStream = std::move(fileStream);
}

// The stream stays the caller's and must outlive the open archive, because in the writable modes
// Close still writes the directory to it.
void TZipFile::Open(platform::TStream& ZipFileStream, TZipMode OpenMode)
{
    Close();
    if (!IsOpenMode(OpenMode))
        throw EZipException(TZipMessage::SZipInvalidArgument);
    if (OpenMode == zmRead && ZipFileStream.Size() == 0)
        throw EZipException(TZipMessage::SZipStreamReadError);
    FStream = &ZipFileStream;
    FStartFileData = ZipFileStream.Position();
    if (OpenMode == zmWrite) {
        // A new archive starts where the stream stands: entries of a new file start at 0.
        FEndFileData = FStartFileData;
    } else {
        try {
            ReadCentralHeader();
        } catch (...) {
            FStream = nullptr;
            FFiles.clear();
            throw;
        }
    }
    // Set last, so that a failed Open leaves the mode at zmClosed and a later Close writes no
    // directory into a stream whose own directory could not be read.
    FMode = OpenMode;
    FOpenArchive = std::make_shared<const bool>(true);
}

void TZipFile::Close()
{
    // Runs on every way out, also when WriteCentralDirectory throws, so the object always ends
    // closed and can be opened again. Dropping FOpenArchive expires the weak references of entry
    // streams before the file stream they read from is destroyed.
    struct TResetOnExit {
        TZipFile& Zip;
        ~TResetOnExit()
        {
            Zip.FMode = zmClosed;
            Zip.FOpenArchive.reset();
            Zip.FEntrySpans.reset();
            Zip.FLastFileTime.reset();
            Zip.FFiles.clear();
            Zip.FStream = nullptr;
            Zip.FFileStream.reset();
        }
    } reset{*this};
    // After a first Close the mode is zmClosed, so calling it again writes nothing.
    if (FMode == zmReadWrite || FMode == zmWrite)
        WriteCentralDirectory();
}

// Lays the directory down from FEndFileData on, over whatever the stream holds there. With
// FEndFileData at 1000 and records of 120 bytes in all, the end record stores offset 1000 and size
// 120 and starts at 1120; without a comment it ends at 1142, and a longer stream is cut there.
void TZipFile::WriteCentralDirectory()
{
    FStream->SetPosition(FEndFileData);
    platform::TBytes block;
    for (const auto& header : FFiles) {
        const platform::TBytes record = EncodeCentralHeader(header);
        block.insert(block.end(), record.begin(), record.end());
        // Tested after a whole record has been appended, so block outgrows its limit by less than
        // one record.
        if (block.size() >= DIRECTORY_WRITE_BLOCK) {
            VerifyWrite(*FStream, block);
            block.clear();
        }
    }
    VerifyWrite(*FStream, block);
    // The length field has 16 bits: cutting first keeps the cast to CommentLength from wrapping,
    // so the field matches the bytes written.
    TruncateTo(FComment, MAX_ZIP_COMMENT);
    TZipEndOfCentralHeader endHeader;
    endHeader.NumEntriesThisDisk = static_cast<std::uint16_t>(FFiles.size());
    endHeader.CentralDirEntries = static_cast<std::uint16_t>(FFiles.size());
    // Must be computed before the end record is written, while the position still marks the end of
    // the directory records.
    endHeader.CentralDirSize = static_cast<std::uint32_t>(FStream->Position() - FEndFileData);
    endHeader.CentralDirOffset = static_cast<std::uint32_t>(FEndFileData);
    endHeader.CommentLength = static_cast<std::uint16_t>(FComment.size());
    VerifyWrite(*FStream, EncodeEndOfCentralHeader(endHeader, FComment));
    // Whatever lies after the end record (a failed entry's leftovers, or an older, longer
    // directory) is cut off, so that readers find this end record.
    const std::int64_t end = FStream->Position();
    if (FStream->Size() > end)
        FStream->SetSize(end);
}

void TZipFile::CheckOpen() const
{
    if (FMode == zmClosed)
        throw EZipException(TZipMessage::SZipNotOpen);
}

void TZipFile::CheckReadable() const
{
    if (FMode != zmRead && FMode != zmReadWrite)
        throw EZipException(TZipMessage::SZipNoRead);
}

void TZipFile::CheckWritable() const
{
    if (FMode != zmReadWrite && FMode != zmWrite)
        throw EZipException(TZipMessage::SZipNoWrite);
}

// With no archive open FFiles is empty and every index fails here, so callers run CheckOpen or
// CheckWritable first to report the real cause.
void TZipFile::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= static_cast<int>(FFiles.size()))
        throw platform::EArgumentOutOfRange(platform::SArgumentOutOfRange);
}

// Passes FCurrentFile and FCurrentHeader as they stand, so the code that copies data has to set
// them before the first report.
void TZipFile::ReportProgress(std::int64_t Position)
{
    if (FOnProgress)
        FOnProgress(*this, FCurrentFile, FCurrentHeader, Position);
}

int TZipFile::FileCount() const
{
    CheckOpen();
    return static_cast<int>(FFiles.size());
}

std::vector<std::string> TZipFile::FileNames() const
{
    CheckOpen();
    std::vector<std::string> names;
    names.reserve(FFiles.size());
    for (int i = 0; i < static_cast<int>(FFiles.size()); ++i)
        names.push_back(InternalGetFileName(i));
    return names;
}

std::string TZipFile::FileName(int Index) const
{
    CheckOpen();
    CheckIndex(Index);
    return InternalGetFileName(Index);
}

TZipHeader TZipFile::FileInfo(int Index) const
{
    CheckOpen();
    CheckIndex(Index);
    return FFiles[static_cast<std::size_t>(Index)];
}

// Returns copies: changing them does not change the directory that Close writes.
std::vector<TZipHeader> TZipFile::FileInfos() const
{
    CheckOpen();
    return FFiles;
}

std::string TZipFile::FileComment(int Index) const
{
    CheckOpen();
    CheckIndex(Index);
    return GetFileComment(Index);
}

// The mode and index checks sit in SetFileCommentText, so an override that does not call the base
// version must make them itself.
void TZipFile::SetFileComment(int Index, const std::string& Value)
{
    SetFileCommentText(Index, Value);
}

std::string TZipFile::Comment() const
{
    CheckOpen();
    return GetComment();
}

void TZipFile::SetComment(const std::string& Value)
{
    SetCommentText(Value);
}

// Matches the names that the virtual InternalGetFileName gives, so an override's names count here
// too. Each call decodes from the first entry on; on a closed archive the list is empty and the
// result is -1.
int TZipFile::IndexOf(const std::string& FileName) const
{
    for (int i = 0; i < static_cast<int>(FFiles.size()); ++i)
        if (platform::SameTextIgnoringAsciiCase(InternalGetFileName(i), FileName))
            return i;
    return -1;
}

void TZipFile::SetUTF8Support(bool Value)
{
    // Setting the value already held is accepted in any mode, even closed; only a change needs a
    // writable archive.
    if (Value == FUTF8Support)
        return;
    CheckWritable();
    FUTF8Support = Value;
}

const platform::TEncoding& TZipFile::GetTextEncode(const TZipHeader& Header) const
{
    return Header.UTF8Support() ? platform::TEncoding::UTF8() : GetEncoding();
}

const platform::TEncoding& TZipFile::GetEncoding() const
{
    return FEncoding != nullptr ? *FEncoding : platform::TEncoding::CodePage437();
}

// Does not check Index: callers make sure it is in range.
std::string TZipFile::InternalGetFileName(int Index) const
{
    const TZipHeader& header = FFiles[static_cast<std::size_t>(Index)];
    return GetTextEncode(header).GetString(header.FileName);
}

std::string TZipFile::DisplayNameOf(const TZipHeader& Header) const
{
    try {
        return GetTextEncode(Header).GetString(Header.FileName);
    } catch (const platform::EEncodingError&) {
        // Code page 437 is a single-byte encoding, so bytes that are invalid UTF-8 still give a
        // readable name, and building a message does not fail with an encoding error that hides
        // the one being reported.
        return platform::TEncoding::CodePage437().GetString(Header.FileName);
    }
}

void TZipFile::CheckFileName(const std::string& ArchiveFileName) const
{
    if (ArchiveFileName.empty())
        throw EZipException(TZipMessage::SZipFileNameEmpty);
}

std::string TZipFile::GetComment() const
{
    // The end record has no encoding flag, unlike an entry, so the archive's own setting decides.
    // SetCommentText chooses the same way, and the two must stay in step for a comment to read
    // back as it was set.
    const platform::TEncoding& encoding = FUTF8Support ? platform::TEncoding::UTF8() : GetEncoding();
    return encoding.GetString(FComment);
}

std::string TZipFile::GetFileComment(int Index) const
{
    const TZipHeader& header = FFiles[static_cast<std::size_t>(Index)];
    return GetTextEncode(header).GetString(header.FileComment);
}

void TZipFile::SetCommentText(const std::string& Value)
{
    CheckWritable();
    const platform::TEncoding& encoding = FUTF8Support ? platform::TEncoding::UTF8() : GetEncoding();
    FComment = encoding.GetBytes(Value);
    TruncateTextTo(FComment, MAX_ZIP_COMMENT, encoding);
}

void TZipFile::SetFileCommentText(int Index, const std::string& Value)
{
    CheckWritable();
    CheckIndex(Index);
    // Works on a copy that is stored only at the end, so text that fails to encode leaves the
    // entry as it was.
    TZipHeader header = FFiles[static_cast<std::size_t>(Index)];
    header.SetUTF8Support(FUTF8Support);
    // GetTextEncode goes by the header's flag, so the flag has to be set before this.
    header.FileComment = GetTextEncode(header).GetBytes(Value);
    TruncateTextTo(header.FileComment, MAX_ZIP_COMMENT, GetTextEncode(header));
    // Taken after the cut, so the length fits its 16 bits and agrees with the bytes kept.
    header.FileCommentLength = static_cast<std::uint16_t>(header.FileComment.size());
    FFiles[static_cast<std::size_t>(Index)] = std::move(header);
}

} // namespace zip
