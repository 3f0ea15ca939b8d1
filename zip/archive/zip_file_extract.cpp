// The archive object: reading entries as decompressing streams and extracting them to files.
#include "zip/archive/zip_file.h"

#include "platform/date_time.h"
#include "platform/directory_handle.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "zip/archive/checked_copy.h"
#include "zip/codecs/compression_registry.h"
#include "zip/format/dos_date_time.h"
#include "zip/archive/extract_path.h"
#include "zip/archive/local_header_reader.h"
#include "zip/archive/replacement_file.h"
#include "zip/archive/scoped_value.h"
#include "zip/format/unicode_path_extra_field.h"
#include "zip/format/zip_exception.h"

namespace zip {

namespace {

// Bits of the low attribute byte that are applied to an extracted file: all but the
// volume-label bit.
constexpr std::uint32_t DOS_ATTRIBUTE_MASK = 0xFF & ~0x08u;

// Bit 0 in either header: the data cannot be read without a key.
bool IsEncrypted(const TZipHeader& entry, const TZipHeader& localHeader)
{
    return ((entry.Flag | localHeader.Flag) & FLAG_ENCRYPTED) != 0;
}

// An existing file that may not be replaced (read-only for its owner, or not a regular
// file) fails before anything is written, even for a user who could override it. The
// same look tells whether the target is missing, and what its new file takes over.
void RefuseUnreplaceableTarget(TZipFile::TTargetFolder& folder, const std::string& fileName, const std::string& path)
{
    bool exists = false;
    if (const int refusal = folder.Handle->ReplaceRefusal(fileName, exists, folder.TargetPermissions))
        throw platform::EFCreateError(path, refusal);
    folder.TargetMissing = !exists;
}

// Only entries made on MS-DOS carry MS-DOS attributes; a refusal is not an error. Set
// after the time, so that a read-only result cannot block it.
void RestoreDosAttributes(platform::TFileStream& file, const TZipHeader& entry)
{
    if ((entry.MadeByVersion >> 8) == MADEBY_MSDOS)
        platform::ApplyDosAttributes(file, entry.ExternalAttributes & DOS_ATTRIBUTE_MASK);
}

} // namespace

std::optional<std::int64_t> TZipFile::FileTimeOf(std::uint32_t PackedDateTime)
{
    if (FLastFileTime && FLastFileTime->first == PackedDateTime)
        return FLastFileTime->second;
    platform::TDateTime local;
    std::optional<std::int64_t> seconds;
    if (WinFileDateToDateTime(PackedDateTime, local))
        seconds = platform::LocalToUnixTime(local);
    FLastFileTime.emplace(PackedDateTime, seconds);
    return seconds;
}

void TZipFile::CheckEntryDoesNotOverlap(int Index)
{
    // Entries added since the last measure (read-write mode) call for a new one.
    if (!FEntrySpans || FEntrySpans->Count() != FFiles.size())
        FEntrySpans.emplace(*FStream, FStartFileData, FFiles);
    if (const auto other = FEntrySpans->OverlappingEntry(Index))
        throw EZipException(TZipMessage::SZipEntryOverlaps, DisplayNameOf(FFiles[static_cast<std::size_t>(Index)]),
                            DisplayNameOf(FFiles[static_cast<std::size_t>(*other)]));
}

const TZipHeader& TZipFile::EntryToRead(int Index) const
{
    CheckReadable();
    if (Index < 0 || Index >= static_cast<int>(FFiles.size()))
        throw EZipException(TZipMessage::SZipFileNotFound);
    return FFiles[static_cast<std::size_t>(Index)];
}

TZipHeader TZipFile::ReadLocalHeaderOf(const TZipHeader& Entry)
{
    FStream->SetPosition(static_cast<std::int64_t>(Entry.LocalHeaderOffset) + FStartFileData);
    return ReadLocalHeader(*FStream);
}

std::string TZipFile::ExtractionName(const TZipHeader& Entry, const TZipHeader& LocalHeader) const
{
    std::string name;
    if (!GetUTF8PathFromExtraField(LocalHeader, name))
        name = GetTextEncode(Entry).GetString(Entry.FileName);
    return name;
}

std::string TZipFile::ExtractionName(int Index)
{
    const TZipHeader& entry = EntryToRead(Index);
    return ExtractionName(entry, ReadLocalHeaderOf(entry));
}

std::unique_ptr<TEntryDataStream> TZipFile::Read(int Index, TZipHeader& LocalHeader)
{
    const TZipHeader& entry = EntryToRead(Index);
    CheckEntryDoesNotOverlap(Index);
    LocalHeader = ReadLocalHeaderOf(entry);
    // The codec comes from the directory entry, which a data descriptor never leaves blank.
    const auto method = static_cast<TZipCompression>(entry.CompressionMethod & 0xFF);
    if (IsEncrypted(entry, LocalHeader) && !(method == zcDeflate && HasDecompressHook()))
        throw EZipException(TZipMessage::SZipEntryEncrypted, DisplayNameOf(entry));
    const TCodecFactories codec = CompressionCodec(method);
    // The decoder reports its progress (Deflate: each refill of its input) as the archive's.
    const TCodecProgress progress = [this](platform::TStream& sender) { ReportProgress(sender.Position()); };
    return std::make_unique<TEntryDataStream>(
        *FStream, FStream->Position(), static_cast<std::int64_t>(entry.CompressedSize), FOpenArchive,
        [&](platform::TStream& input) { return codec.Decompress(input, *this, LocalHeader, progress); });
}

std::unique_ptr<TEntryDataStream> TZipFile::Read(const std::string& FileName, TZipHeader& LocalHeader)
{
    return Read(IndexOf(FileName), LocalHeader);
}

TZipFile::TExtractedBeside TZipFile::WriteBeside(int Index, const std::string& Path, bool CreateSubdirs,
                                                 const TTargetFolderOpener& OpenFolder)
{
    TZipHeader localHeader;
    const std::unique_ptr<TEntryDataStream> data = Read(Index, localHeader);
    // The entry being worked on, for the progress event; FCurrentFile is set once its
    // target is known. Both are cleared on every way out.
    const TScopedValue<std::string> currentFile(FCurrentFile, std::string());
    const TScopedValue<TZipHeader> currentHeader(FCurrentHeader, localHeader);
    // A copy: the progress event runs caller code while this entry is in use.
    const TZipHeader entry = FFiles[static_cast<std::size_t>(Index)];

    TExtractedBeside written;
    written.EntryName = ExtractionName(entry, localHeader);
    written.Target = ResolveExtractTarget(Path, written.EntryName, CreateSubdirs);
    const TExtractTarget& target = written.Target;
    if (target.IsFolder) {
        if (CreateSubdirs)
            OpenFolder(target, written.EntryName);
        return written;
    }
    // From here on the target's folder is reached only through its handle.
    TTargetFolder folder = OpenFolder(target, written.EntryName);
    FCurrentFile = target.Path;
    written.File = std::make_unique<TReplacementFile>(std::move(folder.Handle), target.Segments.back(), target.Path,
                                                      folder.TargetMissing, std::move(folder.TemporaryName),
                                                      folder.TargetPermissions);
    platform::TFileStream& file = written.File->Stream();
    CopyCheckedEntryData(*data, &file, entry, written.EntryName);
    ReportProgress(entry.UncompressedSize);
    // The local header's date, as local time; an invalid date leaves the file's times
    // alone. A file system that refuses the time is not an error.
    if (const auto seconds = FileTimeOf(localHeader.ModifiedDateTime))
        platform::SetFileLastWriteTime(file, *seconds);
    RestoreDosAttributes(file, entry);
    return written;
}

TZipFile::TExtractedBeside TZipFile::ExtractBeside(int Index, const std::string& Path,
                                                   const TTargetFolderOpener& OpenFolder)
{
    return WriteBeside(Index, Path, true, OpenFolder);
}

void TZipFile::Extract(int Index, const std::string& Path, bool CreateSubdirs)
{
    const auto openFolder = [CreateSubdirs](const TExtractTarget& target, const std::string& entryName) {
        TTargetFolder folder;
        folder.Handle =
            std::make_shared<const platform::TDirectoryHandle>(OpenTargetFolder(target, entryName, CreateSubdirs));
        if (!target.IsFolder)
            RefuseUnreplaceableTarget(folder, target.Segments.back(), target.Path);
        return folder;
    };
    const TExtractedBeside written = WriteBeside(Index, Path, CreateSubdirs, openFolder);
    if (written.File)
        written.File->ReplaceTarget();
}

void TZipFile::Extract(const std::string& FileName, const std::string& Path, bool CreateSubdirs)
{
    Extract(IndexOf(FileName), Path, CreateSubdirs);
}

void TZipFile::ExtractAll(const std::string& Path)
{
    CheckReadable();
    const int count = static_cast<int>(FFiles.size());
    for (int index = 0; index < count; ++index)
        Extract(index, Path, true);
}

} // namespace zip
