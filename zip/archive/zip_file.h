// TZipFile, the archive object: opens a ZIP file in one of three modes, keeps its
// directory in memory, adds entries, reads and extracts them, and on close writes the
// central directory and end record of an archive opened for writing.
#pragma once

#include "platform/directory_handle.h"
#include "platform/encoding.h"
#include "platform/stream.h"
#include "zip/codecs/entry_data_stream.h"
#include "zip/archive/entry_spans.h"
#include "zip/archive/extract_path.h"
#include "zip/archive/pack_items.h"
#include "zip/archive/replacement_file.h"
#include "zip/format/entry_name_check.h"
#include "zip/format/file_attributes.h"
#include "zip/format/zip_records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zip {

enum TZipMode : int { zmClosed = 0, zmRead = 1, zmReadWrite = 2, zmWrite = 3 };

// A file opened for adding, with the header its entry starts from.
struct TPreparedFile {
    std::unique_ptr<platform::TStream> Source;
    TZipHeader Header;
    std::int64_t Size = 0; // the file's size as it was opened
};

class TZipFile;

// Called while entry data is copied: the archive, the file being added or extracted
// (empty for streams), the entry's header, and a byte position defined where it fires.
using TZipProgressEvent = std::function<void(TZipFile& Sender, const std::string& FileName,
                                             const TZipHeader& Header, std::int64_t Position)>;

class TZipFile {
public:
    TZipFile();
    TZipFile(const TZipFile&) = delete;
    TZipFile& operator=(const TZipFile&) = delete;
    // Closes the archive. A failure while closing cannot leave a destructor: call Close
    // first wherever that failure must be reported.
    virtual ~TZipFile();

    // Opening and closing (zip_file.cpp).
    void Open(const std::string& ZipFileName, TZipMode OpenMode);
    void Open(platform::TStream& ZipFileStream, TZipMode OpenMode);
    void Close();

    TZipMode Mode() const { return FMode; }
    int FileCount() const;
    std::vector<std::string> FileNames() const;
    std::string FileName(int Index) const;
    TZipHeader FileInfo(int Index) const;
    std::vector<TZipHeader> FileInfos() const;
    std::string FileComment(int Index) const;
    void SetFileComment(int Index, const std::string& Value);
    std::string Comment() const;
    void SetComment(const std::string& Value);
    // Index of the first entry whose name equals FileName, ASCII letters compared without
    // regard to case; -1 when there is none. No mode check.
    int IndexOf(const std::string& FileName) const;

    bool UTF8Support() const { return FUTF8Support; }
    void SetUTF8Support(bool Value);
    // The code page for names without the UTF-8 flag: the one set, else code page 437.
    const platform::TEncoding& Encoding() const { return GetEncoding(); }
    // Owned by the caller; null restores code page 437. No mode check.
    void SetEncoding(const platform::TEncoding* Value) { FEncoding = Value; }
    const TZipProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(TZipProgressEvent Value) { FOnProgress = std::move(Value); }

    // Adding entries (zip_file_add.cpp).
    // A file; an empty ArchiveFileName stands for the file-name part of the path.
    void Add(const std::string& FileName, const std::string& ArchiveFileName = "",
             TZipCompression Compression = zcDeflate);
    // The bytes of Data from its current position to its end.
    void Add(platform::TStream& Data, const std::string& ArchiveFileName, TZipCompression Compression = zcDeflate,
             TFileAttributes ExternalAttributes = {});
    void Add(const platform::TBytes& Data, const std::string& ArchiveFileName,
             TZipCompression Compression = zcDeflate);
    // The core add with caller-prepared headers; without a central header the local one
    // doubles as it.
    void Add(platform::TStream& Data, TZipHeader LocalHeader, TZipHeader* CentralHeader = nullptr);
    // A folder entry for the folder at FolderName: stored and empty, named ArchiveFolderName
    // with a final '/' (an empty ArchiveFolderName stands for the folder's file-name part),
    // with the MS-DOS folder attribute 0x10 and the folder's last-write time. Nothing
    // below the folder is added. Checked as the file form checks a file; a path that is
    // not a folder fails with "Cannot open file "%s". %s".
    void AddFolder(const std::string& FolderName, const std::string& ArchiveFolderName = "");
    // Files and folders in order, compressed on every core ahead of writing
    // (zip_file_add_files.cpp): a file as Add adds it with an empty entry name, a folder as
    // its tree (pack_items.h). The first failing item stops it with its error; the archive
    // then holds the entries of the items before it.
    void AddFiles(const std::vector<std::string>& FileNames, TZipCompression Compression = zcDeflate);
    // The same for a list already walked (PackItemsOf): a file item named in a tree as
    // Add names it with its entry name, each name in the tree checked as a file-name part.
    void AddFiles(const std::vector<TPackItem>& Items, TZipCompression Compression = zcDeflate);

    // Reading and extracting entries (zip_file_extract.cpp).
    // Opens one entry's data as a decompressing stream; LocalHeader receives its local header.
    // The stream reads only the entry's compressed data, as bounded by the directory's
    // compressed size. It reads from the archive's stream, so it is usable only while the
    // archive stays open: once Close (or another Open, or destruction) has run, every read
    // fails with "An entry's data cannot be read after its zip file was closed"; releasing
    // the stream is always safe. An encrypted entry fails with the encrypted-entry error
    // unless a decompression hook (compression_registry.h) supplies its Deflate input.
    std::unique_ptr<TEntryDataStream> Read(int Index, TZipHeader& LocalHeader);
    std::unique_ptr<TEntryDataStream> Read(const std::string& FileName, TZipHeader& LocalHeader);
    // The name entry Index is extracted under, as extraction takes it before combining it
    // with the destination folder: the Unicode path in the entry's local header when that
    // holds a valid one, otherwise the directory's name decoded as FileName decodes it. It
    // reads the local header, so it needs an archive open for reading, and fails as Read
    // does for a bad index or local header; a name that does not decode fails with the
    // encoding errors.
    std::string ExtractionName(int Index);
    void Extract(int Index, const std::string& Path = "", bool CreateSubdirs = true);
    void Extract(const std::string& FileName, const std::string& Path = "", bool CreateSubdirs = true);
    void ExtractAll(const std::string& Path = "");

    // The folder that receives an extracted entry, as its opener found it. The handle is
    // shared, so that a caller extracting many entries into one folder may hand out the
    // same open folder for each.
    struct TTargetFolder {
        std::shared_ptr<const platform::TDirectoryHandle> Handle;
        // Nothing was named the target when the opener looked: the new file has no
        // permissions to take over.
        bool TargetMissing = false;
        // What the new file takes over from the target, as the opener's look found it;
        // when neither this nor TargetMissing is set, the new file looks itself.
        std::optional<platform::TFilePermissions> TargetPermissions;
        // The temporary file's name, when the opener chooses it: a name of its own, which no
        // other process acts on (TReplacementFile).
        std::string TemporaryName;
    };
    // Opens the folder that receives an extracted entry: for a file its parent, for a
    // folder entry the folder itself, creating what is missing. It refuses a target that
    // may not be replaced by raising.
    using TTargetFolderOpener =
        std::function<TTargetFolder(const TExtractTarget& Target, const std::string& EntryName)>;
    // What ExtractBeside wrote: where the entry goes, under which name, and the temporary
    // file beside its target (none for a folder entry).
    struct TExtractedBeside {
        TExtractTarget Target;
        std::string EntryName;
        std::unique_ptr<TReplacementFile> File;
    };
    // Extract with sub-folders, but for a caller that moves the file into place itself:
    // entry Index is decoded, checked and written to a temporary file beside its target
    // under Path, its time and attributes restored there, its progress reported as
    // Extract reports it; the target is not touched. OpenFolder opens the receiving
    // folder; the name checks and the order of the failures are Extract's.
    TExtractedBeside ExtractBeside(int Index, const std::string& Path, const TTargetFolderOpener& OpenFolder);

    // The text encoding of one entry's name and comment: UTF-8 when its bit 11 is set,
    // otherwise the archive's code page.
    const platform::TEncoding& GetTextEncode(const TZipHeader& Header) const;

protected:
    virtual const platform::TEncoding& GetEncoding() const;
    virtual std::string InternalGetFileName(int Index) const;
    virtual void CheckFileName(const std::string& ArchiveFileName) const;
    virtual std::string GetComment() const;
    virtual std::string GetFileComment(int Index) const;
    virtual void SetCommentText(const std::string& Value);
    virtual void SetFileCommentText(int Index, const std::string& Value);

    void CheckOpen() const;
    void CheckReadable() const;
    void CheckWritable() const;
    void CheckIndex(int Index) const;
    void ReportProgress(std::int64_t Position);
    // Opens a file and builds its entry header with every check of Add (file form);
    // changes nothing, so that packing threads may call it while the archive is written.
    // A given ArchiveFileName is checked in NameScope.
    TPreparedFile PrepareFile(const std::string& FileName, const std::string& ArchiveFileName,
                              TZipCompression Compression,
                              TEntryNameScope NameScope = TEntryNameScope::WithFolders) const;
    // The folder entry of AddFolder, its given name checked in NameScope.
    void AddFolderEntry(const std::string& FolderName, const std::string& ArchiveFolderName,
                        TEntryNameScope NameScope);
    // Writes one entry's data at the archive stream's position, whose view keeps it within
    // 32-bit offsets, and returns the CRC-32 extended from Crc over the source bytes.
    using TEntryDataWriter = std::function<std::uint32_t(platform::TStream& Archive, std::uint32_t Crc)>;
    // The core add around the data: limits, local header, data of SourceCount source bytes
    // written by WriteData, patched local header, directory entry.
    void AddEntry(TZipHeader& LocalHeader, TZipHeader* CentralHeader, std::int64_t SourceCount,
                  const TEntryDataWriter& WriteData);
    // The core add for an entry whose data is already at hand, with its CRC-32: the local
    // header is written complete, with the data behind it, in one write and no patch.
    // The archive's bytes are those AddEntry writes.
    void AddEntryAtOnce(TZipHeader& LocalHeader, std::int64_t SourceCount, std::uint32_t SourceCrc,
                        const platform::TBytes& Data);
    // The checks and header fields every added entry starts with: entry count, 32-bit
    // limits, versions, field lengths, the local header's offset. Returns the entry's name
    // for messages.
    std::string BeginEntry(TZipHeader& LocalHeader, TZipHeader* CentralHeader, std::int64_t SourceCount);

    // Loads the directory from FStream (zip_directory_reader.cpp). The directory must end
    // where the end record begins, as its offset, size and counts say.
    void ReadCentralHeader();
    bool LocateEndOfCentralHeader(TZipEndOfCentralHeader& Header, std::int64_t& Position);

private:
    // The archive's state is its own: a subclass sees it through the public queries and
    // the progress event, and changes behaviour through the virtual functions above.
    TZipMode FMode = zmClosed;
    platform::TStream* FStream = nullptr;
    std::unique_ptr<platform::TStream> FFileStream;
    std::int64_t FStartFileData = 0;
    std::int64_t FEndFileData = 0;
    std::vector<TZipHeader> FFiles;
    platform::TBytes FComment;
    const platform::TEncoding* FEncoding = nullptr;
    bool FUTF8Support = true;
    TZipProgressEvent FOnProgress;
    std::string FCurrentFile;
    TZipHeader FCurrentHeader;
    // Refuses entry Index when its bytes overlap another entry's (zip bombs), naming both.
    // The spans of all entries are measured on first use.
    void CheckEntryDoesNotOverlap(int Index);

    // Alive while the archive is open; entry streams hold a weak reference to it.
    std::shared_ptr<const bool> FOpenArchive;
    // Where the entries lie, measured by the first read; dropped when the archive closes.
    std::optional<TEntrySpans> FEntrySpans;

    // The directory entry Index, checked to be readable: the archive open for reading and
    // the index in range.
    const TZipHeader& EntryToRead(int Index) const;
    // The local header of a directory entry, read from the archive.
    TZipHeader ReadLocalHeaderOf(const TZipHeader& Entry);
    // The one rule for the name an entry is extracted under, from its directory entry and
    // its local header.
    std::string ExtractionName(const TZipHeader& Entry, const TZipHeader& LocalHeader) const;
    // Extract's steps up to the move into place.
    TExtractedBeside WriteBeside(int Index, const std::string& Path, bool CreateSubdirs,
                                 const TTargetFolderOpener& OpenFolder);
    // An entry's name for messages: decoded as for listing, or as code page 437 when its
    // bytes do not decode (a prepared header may carry bytes that are not in its encoding).
    std::string DisplayNameOf(const TZipHeader& Header) const;
    void WriteCentralDirectory();
    // The seconds since the epoch of an entry's MS-DOS date and time, read as local time;
    // none when it is no valid date, or the zone has no such time.
    std::optional<std::int64_t> FileTimeOf(std::uint32_t PackedDateTime);

    // The date turned into seconds last: the entries of an archive mostly share a few
    // dates, and each turning reads the time zone's rules from the disk again.
    std::optional<std::pair<std::uint32_t, std::optional<std::int64_t>>> FLastFileTime;
};

} // namespace zip
