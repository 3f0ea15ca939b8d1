// Adding a list of files and folders on every core: the pack pipeline opens, reads and
// compresses the files ahead, in chunks, while this thread writes each entry in order
// through the core add, joining its chunks into one Deflate stream and their CRC-32s into
// one. Folder entries hold no data: this thread writes them in their place.
#include "zip/archive/zip_file.h"

#include "zip/codecs/compression_registry.h"
#include "zip/codecs/fast_crc32.h"
#include "zip/archive/pack_pipeline.h"
#include "zip/archive/scoped_value.h"

namespace zip {

namespace {

// A whole entry of at most this many archive bytes goes out in one write with its header:
// for small files the system calls, not the bytes, are the cost.
constexpr std::size_t ONE_WRITE_LIMIT = 256 * 1024;

bool IsFolder(const TPackItem& item)
{
    return item.Kind == TPackItem::TKind::Folder;
}

// A file line names its entry by its file-name part; a name in a tree holds folders.
constexpr TEntryNameScope TREE_NAMES = TEntryNameScope::FolderTree;

} // namespace

void TZipFile::AddFiles(const std::vector<std::string>& FileNames, TZipCompression Compression)
{
    AddFiles(PackItemsOf(FileNames), Compression);
}

void TZipFile::AddFiles(const std::vector<TPackItem>& Items, TZipCompression Compression)
{
    // A codec registered in place of a built-in one gets every file, one after another.
    if (!IsBuiltInCompression(Compression)) {
        for (const TPackItem& item : Items) {
            if (IsFolder(item)) {
                AddFolderEntry(item.Path, item.EntryName, TREE_NAMES);
                continue;
            }
            if (item.Failure)
                std::rethrow_exception(item.Failure);
            TPreparedFile file = PrepareFile(item.Path, item.EntryName, Compression, TREE_NAMES);
            const TScopedValue<std::string> currentFile(FCurrentFile, item.Path);
            Add(*file.Source, std::move(file.Header));
        }
        return;
    }
    // The pipeline reads every item but the folders, in order; a folder that could not be
    // read fails in its place there, so that a failure of an earlier file comes first.
    std::vector<const TPackItem*> sources;
    for (const TPackItem& item : Items)
        if (!IsFolder(item))
            sources.push_back(&item);
    const auto openSource = [this, &sources, Compression](std::size_t index) {
        const TPackItem& item = *sources[index];
        if (item.Failure)
            std::rethrow_exception(item.Failure);
        TPreparedFile file = PrepareFile(item.Path, item.EntryName, Compression, TREE_NAMES);
        return TPackSource{std::move(file.Source), std::move(file.Header), item.Path, file.Size};
    };
    TPackPipeline pipeline(sources.size(), openSource, Compression == zcDeflate);
    for (const TPackItem& item : Items) {
        if (IsFolder(item)) {
            AddFolderEntry(item.Path, item.EntryName, TREE_NAMES);
            continue;
        }
        TPackedChunk chunk = pipeline.Next();
        TZipHeader header = std::move(chunk.Header);
        const TScopedValue<std::string> currentFile(FCurrentFile, item.Path);
        if (chunk.Last && chunk.Data.size() <= ONE_WRITE_LIMIT) {
            AddEntryAtOnce(header, chunk.Length, chunk.Crc32, chunk.Data);
            continue;
        }
        AddEntry(header, nullptr, chunk.EntrySize, [&](platform::TStream& archive, std::uint32_t crc) {
            std::int64_t written = 0;
            for (;;) {
                archive.WriteBuffer(chunk.Data.data(), static_cast<std::int64_t>(chunk.Data.size()));
                crc = CombineCrc32(crc, chunk.Crc32, chunk.Length);
                written += chunk.Length;
                if (chunk.Last)
                    break;
                ReportProgress(written);
                chunk = pipeline.Next();
            }
            ReportProgress(written);
            return crc;
        });
    }
}

} // namespace zip
