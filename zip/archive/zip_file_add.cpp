// Adding entries: from a file, a stream or a byte array, all ending in the core add, which
// writes the local header, streams the data through the method's codec while computing its
// CRC-32, patches the local header with the real sizes and CRC, and appends the entry to
// the directory that Close writes.
#include "zip/archive/zip_file.h"

#include "platform/date_time.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/memory_stream.h"
#include "platform/paths.h"
#include "zip/codecs/compression_registry.h"
#include "zip/codecs/fast_crc32.h"
#include "zip/format/dos_date_time.h"
#include "zip/format/entry_name_check.h"
#include "zip/archive/scoped_value.h"
#include "zip/archive/verified_io.h"
#include "zip/format/zip_exception.h"

#include <algorithm>
#include <utility>


namespace zip {

namespace {

// Sizes and offsets of a zip file without ZIP64 are 32-bit values.
constexpr std::int64_t MAX_ZIP32_VALUE = 0xFFFFFFFF;
// Names, extra fields and comments carry 16-bit lengths.
constexpr std::size_t MAX_FIELD_LENGTH = 65535;
// Every attribute bit that a file's attribute word keeps when it is stored: 0x8, the
// reparse-point bit 0x400 and everything from 0x8000 up are dropped.
constexpr std::uint32_t PASSING_ATTRIBUTE_BITS = 0x7BF7;
constexpr std::uint8_t ZIP_VERSION_20_LOW = static_cast<std::uint8_t>(ZIP_VERSION_20);

// The archive stream as the codec sees it: everything passes through, except that a write
// that would carry the archive past 32-bit offsets is refused before anything is stored.
class TZip32LimitStream : public platform::TStream {
public:
    TZip32LimitStream(platform::TStream& archive, const std::string& entryName)
        : FArchive(archive), FEntryName(entryName)
    {
    }

    std::int64_t Read(void* buffer, std::int64_t count) override { return FArchive.Read(buffer, count); }
    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        if (count > 0 && FArchive.Position() + count > MAX_ZIP32_VALUE)
            throw EZipException(TZipMessage::SZipArchiveTooLarge, FEntryName);
        return FArchive.Write(buffer, count);
    }
    std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override
    {
        return FArchive.Seek(offset, origin);
    }
    std::int64_t Size() override { return FArchive.Size(); }
    void SetSize(std::int64_t newSize) override { FArchive.SetSize(newSize); }

private:
    platform::TStream& FArchive;
    const std::string& FEntryName;
};

std::uint16_t FieldLength(const TBytes& field)
{
    if (field.size() > MAX_FIELD_LENGTH)
        throw EZipException(TZipMessage::SZipInvalidArgument);
    return static_cast<std::uint16_t>(field.size());
}

void SetNameAndExtraLengths(TZipHeader& header)
{
    header.FileNameLength = FieldLength(header.FileName);
    header.ExtraFieldLength = FieldLength(header.ExtraField);
}

// Entries carry at least version 20 (Deflate) in both version fields; the host byte of
// MadeByVersion is kept.
void RaiseVersionsTo20(TZipHeader& header)
{
    if ((header.MadeByVersion & 0xFF) < ZIP_VERSION_20_LOW)
        header.MadeByVersion = static_cast<std::uint16_t>((header.MadeByVersion & 0xFF00) | ZIP_VERSION_20_LOW);
    if (header.RequiredVersion < ZIP_VERSION_20)
        header.RequiredVersion = ZIP_VERSION_20;
}

void CheckArchiveLimit(std::int64_t position, const std::string& entryName)
{
    if (position > MAX_ZIP32_VALUE)
        throw EZipException(TZipMessage::SZipArchiveTooLarge, entryName);
}

// A last-write time as a packed local date and time; 0 when its year has no packed form.
std::uint32_t PackedLocalTime(std::int64_t unixTime)
{
    return DateTimeToWinFileDate(platform::UnixTimeToLocal(unixTime));
}

// Copies count bytes from source into codec in blocks of up to 1 MiB, extending the CRC-32
// over exactly the bytes handed to the codec. A source that delivers fewer bytes than
// announced fails with "Stream read error".
std::uint32_t CopyWithChecksum(platform::TStream& source, platform::TStream& codec, std::int64_t count,
                               std::uint32_t crc)
{
    const std::int64_t copied = platform::CopyBlocks(source, count, [&](const std::uint8_t* block, std::size_t size) {
        crc = UpdateCrc32(crc, block, size);
        codec.WriteBuffer(block, static_cast<std::int64_t>(size));
    });
    if (copied < count)
        throw platform::EReadError(platform::SReadError);
    return crc;
}

void CheckRegistered(TZipCompression compression)
{
    if (!IsCompressionRegistered(compression))
        throw EZipException(TZipMessage::SZipNotSupported, TZipCompressionToString(compression));
}

// The name as the archive stores it: bit 11 from the archive's UTF-8 switch, the bytes in
// the encoding that bit selects.
void SetEntryName(const TZipFile& zip, TZipHeader& header, const std::string& name)
{
    header.SetUTF8Support(zip.UTF8Support());
    header.FileName = zip.GetTextEncode(header).GetBytes(name);
    header.FileNameLength = FieldLength(header.FileName);
    header.ExtraFieldLength = 0;
}

// The host's checks of a source path; the failure names the file it is about.
void CheckSourcePath(const std::string& path)
{
    try {
        platform::CheckPath(path);
    } catch (const platform::EPathError& error) {
        throw platform::EPathError(platform::FormatText(ZipMessageText(TZipMessage::SZipNamedRefusal), error.what(),
                                                        platform::ExpandFileName(path)));
    }
}

// A folder entry is made only for a folder (a link to one included).
void RefuseAllButFolder(const std::string& path)
{
    if (platform::DirectoryExists(path))
        return;
    if (platform::FileIdentityOf(path))
        throw platform::EFOpenError(platform::NotAFolderFailure(path));
    throw platform::EFOpenError(platform::FileNotFoundFailure(path));
}

// The codec is picked by the method's low byte, the byte the method numbers use; the
// header keeps all 16 bits as given.
TCodecFactories CodecFor(std::uint16_t method)
{
    return CompressionCodec(static_cast<TZipCompression>(method & 0xFF));
}

} // namespace

TPreparedFile TZipFile::PrepareFile(const std::string& FileName, const std::string& ArchiveFileName,
                                   TZipCompression Compression, TEntryNameScope NameScope) const
{
    CheckFileName(FileName);
    CheckWritable();
    CheckRegistered(Compression);
    TPreparedFile prepared;
    auto source = std::make_unique<platform::TFileStream>(FileName, platform::TFileOpenMode::fmOpenRead);
    CheckSourcePath(FileName);
    const bool nameFromPath = ArchiveFileName.empty();
    const std::string entryName = nameFromPath ? platform::ExtractFileName(FileName) : ArchiveFileName;
    CheckEntryNameComesBackOut(entryName, nameFromPath ? TEntryNameScope::FileNamePart : NameScope,
                               [&] { return platform::ExpandFileName(FileName); });

    TZipHeader& header = prepared.Header;
    header.CompressionMethod = Compression;
    // Size, time and attributes of the very file opened, in one query of its handle.
    const platform::TFileFacts facts = source->Facts();
    header.ModifiedDateTime = facts.LastWriteTime ? PackedLocalTime(*facts.LastWriteTime) : 0;
    header.UncompressedSize = static_cast<std::uint32_t>(std::clamp<std::int64_t>(facts.Size, 0, MAX_ZIP32_VALUE));
    header.ExternalAttributes = facts.DosAttributes & PASSING_ATTRIBUTE_BITS;
    SetEntryName(*this, header, entryName);
    prepared.Source = std::move(source);
    prepared.Size = std::max<std::int64_t>(facts.Size, 0);
    return prepared;
}

void TZipFile::Add(const std::string& FileName, const std::string& ArchiveFileName, TZipCompression Compression)
{
    TPreparedFile file = PrepareFile(FileName, ArchiveFileName, Compression);
    const TScopedValue<std::string> currentFile(FCurrentFile, FileName);
    Add(*file.Source, std::move(file.Header));
}

void TZipFile::AddFolder(const std::string& FolderName, const std::string& ArchiveFolderName)
{
    AddFolderEntry(FolderName, ArchiveFolderName, TEntryNameScope::WithFolders);
}

void TZipFile::AddFolderEntry(const std::string& FolderName, const std::string& ArchiveFolderName,
                              TEntryNameScope NameScope)
{
    CheckFileName(FolderName);
    CheckWritable();
    RefuseAllButFolder(FolderName);
    CheckSourcePath(FolderName);
    const bool nameFromPath = ArchiveFolderName.empty();
    const std::string entryName = nameFromPath ? TreeName(FolderName) : ArchiveFolderName;
    // A root has no name to give its entry.
    if (entryName.empty())
        throw EZipException(TZipMessage::SZipFileNameEmpty);
    CheckEntryNameComesBackOut(entryName, nameFromPath ? TEntryNameScope::FileNamePart : NameScope,
                               [&] { return platform::ExpandFileName(FolderName); });

    // Stored and empty, with the folder bit, as every ZIP tool writes a folder; extraction
    // takes the final '/' for a folder.
    TZipHeader header;
    header.CompressionMethod = zcStored;
    const auto folderTime = platform::FileLastWriteTime(FolderName);
    header.ModifiedDateTime = folderTime ? PackedLocalTime(*folderTime) : 0;
    header.ExternalAttributes = platform::DOS_DIRECTORY;
    SetEntryName(*this, header, entryName.ends_with('/') ? entryName : entryName + '/');
    AddEntry(header, nullptr, 0, [](platform::TStream&, std::uint32_t crc) { return crc; });
}

void TZipFile::Add(platform::TStream& Data, const std::string& ArchiveFileName, TZipCompression Compression,
                   TFileAttributes ExternalAttributes)
{
    CheckFileName(ArchiveFileName);
    CheckWritable();
    CheckRegistered(Compression);
    CheckEntryNameComesBackOut(ArchiveFileName, TEntryNameScope::WithFolders, ArchiveFileName);
    TZipHeader header;
    header.CompressionMethod = Compression;
    header.ModifiedDateTime = DateTimeToWinFileDate(platform::NowLocal());
    header.ExternalAttributes = ExternalAttributes.ToExternalAttributes();
    SetEntryName(*this, header, ArchiveFileName);
    Add(Data, std::move(header));
}

void TZipFile::Add(const platform::TBytes& Data, const std::string& ArchiveFileName, TZipCompression Compression)
{
    platform::TMemoryStream source(Data);
    Add(source, ArchiveFileName, Compression);
}

void TZipFile::Add(platform::TStream& Data, TZipHeader LocalHeader, TZipHeader* CentralHeader)
{
    // Without an open stream there is nothing to write to; the forms above test this first.
    CheckWritable();
    const std::int64_t sourceStart = Data.Position();
    const std::int64_t sourceCount = std::max<std::int64_t>(Data.Size() - sourceStart, 0);
    AddEntry(LocalHeader, CentralHeader, sourceCount, [&](platform::TStream& archive, std::uint32_t crc) {
        // The CRC-32 grows over the very bytes handed to the codec.
        const TCodecFactories codecFactories = CodecFor(LocalHeader.CompressionMethod);
        // The codec reports its progress (Deflate: each full block of output) as the archive's.
        const TCodecProgress progress = [this](platform::TStream& sender) { ReportProgress(sender.Position()); };
        const std::unique_ptr<platform::TStream> codec = codecFactories.Compress(archive, *this, LocalHeader, progress);
        crc = CopyWithChecksum(Data, *codec, sourceCount, crc);
        VerifySourceEnded(Data, FCurrentFile.empty() ? DisplayNameOf(LocalHeader) : FCurrentFile);
        if (FOnProgress)
            ReportProgress(codec->Position());
        codec->Finish();
        return crc;
    });
}

std::string TZipFile::BeginEntry(TZipHeader& LocalHeader, TZipHeader* CentralHeader, std::int64_t SourceCount)
{
    if (FFiles.size() >= MAX_ZIP_ENTRIES)
        throw EZipException(TZipMessage::SZipFileCountExceeded);
    TZipHeader& local = LocalHeader;
    std::string entryName = DisplayNameOf(local);

    // Everything that could not be recorded in 32 or 16 bits is refused before a byte is
    // written, so the archive keeps its earlier entries untouched.
    if (SourceCount > MAX_ZIP32_VALUE)
        throw EZipException(TZipMessage::SZipEntryTooLarge, entryName);
    RaiseVersionsTo20(local);
    SetNameAndExtraLengths(local);
    TZipHeader& central = CentralHeader != nullptr ? *CentralHeader : local;
    if (CentralHeader != nullptr)
        SetNameAndExtraLengths(central);
    central.FileCommentLength = FieldLength(central.FileComment);
    CheckArchiveLimit(FEndFileData, entryName);
    local.LocalHeaderOffset = static_cast<std::uint32_t>(FEndFileData);
    return entryName;
}

void TZipFile::AddEntryAtOnce(TZipHeader& LocalHeader, std::int64_t SourceCount, std::uint32_t SourceCrc,
                              const TBytes& Data)
{
    TZipHeader& local = LocalHeader;
    const std::string entryName = BeginEntry(local, nullptr, SourceCount);
    local.UncompressedSize = static_cast<std::uint32_t>(SourceCount);
    local.CRC32 = CombineCrc32(local.CRC32, SourceCrc, SourceCount);
    TBytes record = EncodeLocalHeader(local);
    const std::size_t headerSize = record.size();
    const std::int64_t dataEnd = FEndFileData + static_cast<std::int64_t>(headerSize + Data.size());
    CheckArchiveLimit(dataEnd, entryName);
    local.CompressedSize = static_cast<std::uint32_t>(Data.size());
    // The sizes and CRC are known, so the header is encoded with them in place of the patch.
    record = EncodeLocalHeader(local);
    record.insert(record.end(), Data.begin(), Data.end());

    FStream->SetPosition(FEndFileData);
    WriteHeaderAndData(*FStream, record, headerSize);
    {
        const TScopedValue<TZipHeader> currentHeader(FCurrentHeader, local);
        ReportProgress(SourceCount);
    }
    FFiles.push_back(local);
    FEndFileData = dataEnd;
}

void TZipFile::AddEntry(TZipHeader& LocalHeader, TZipHeader* CentralHeader, std::int64_t SourceCount,
                        const TEntryDataWriter& WriteData)
{
    TZipHeader& local = LocalHeader;
    const std::string entryName = BeginEntry(local, CentralHeader, SourceCount);
    TZipHeader& central = CentralHeader != nullptr ? *CentralHeader : local;
    const TBytes localRecord = EncodeLocalHeader(local);
    CheckArchiveLimit(FEndFileData + static_cast<std::int64_t>(localRecord.size()), entryName);

    FStream->SetPosition(FEndFileData);
    VerifyWrite(*FStream, localRecord);
    const std::int64_t dataStart = FStream->Position();
    local.UncompressedSize = static_cast<std::uint32_t>(SourceCount);
    {
        // The data is written through a view of the archive stream that keeps it within
        // 32-bit offsets.
        const TScopedValue<TZipHeader> currentHeader(FCurrentHeader, local);
        TZip32LimitStream archive(*FStream, entryName);
        local.CRC32 = WriteData(archive, local.CRC32);
    }
    const std::int64_t dataEnd = FStream->Position();
    CheckArchiveLimit(dataEnd, entryName);
    local.CompressedSize = static_cast<std::uint32_t>(dataEnd - dataStart);

    if (CentralHeader != nullptr) {
        central.UncompressedSize = local.UncompressedSize;
        central.CompressedSize = local.CompressedSize;
        central.CRC32 = local.CRC32;
    }
    // The patch must land, or the entry would carry zero sizes and CRC in its local header:
    // only a patched entry moves the append position and joins the directory.
    FStream->SetPosition(static_cast<std::int64_t>(local.LocalHeaderOffset) + LOCALHEADER_PATCH_OFFSET);
    VerifyWrite(*FStream, EncodeLocalHeaderPatch(local));
    FFiles.push_back(central);
    FEndFileData = dataEnd;
}

} // namespace zip
