// Adding a list of files and folders on every core: the pack pipeline opens, reads and
// compresses the files ahead, in chunks, while this thread writes each entry in order
// through the core add, joining its chunks into one Deflate stream and their CRC-32s into
// one. Folder entries hold no data: this thread writes them in their place.
#include "zip/archive/zip_file.h"

#include "zip/codecs/compression_registry.h"
#include "zip/codecs/fast_crc32.h"
#include "zip/archive/pack_pipeline.h"
#include "zip/archive/scoped_value.h"

#include <functional>
#include <optional>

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

// Writes one entry's data from the pipeline, its first chunk already taken: each chunk's
// bytes in turn, their CRC-32s joined onto crc, the source bytes written so far reported
// after each chunk and once more at the end. Returns the entry's CRC-32.
std::uint32_t WriteChunks(TPackPipeline& pipeline, TPackedChunk& chunk, platform::TStream& archive, std::uint32_t crc,
                          const std::function<void(std::int64_t)>& report)
{
    std::int64_t written = 0;
    for (;;) {
        archive.WriteBuffer(chunk.Data.data(), static_cast<std::int64_t>(chunk.Data.size()));
        crc = CombineCrc32(crc, chunk.Crc32, chunk.Length);
        written += chunk.Length;
        if (chunk.Last)
            break;
        report(written);
        chunk = pipeline.Next();
    }
    report(written);
    return crc;
}

} // namespace

void TZipFile::AddFiles(const std::vector<std::string>& FileNames, TZipCompression Compression)
{
    AddFiles(PackItemsOf(FileNames), Compression);
}

void TZipFile::AddFiles(const std::vector<TPackItem>& Items, TZipCompression Compression)
{
    // Every item but the folders is a source, opened in order; a folder that could not be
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
    // The pipeline reads and compresses the sources ahead on every core. A codec registered
    // in place of a built-in one gets every file on this thread, one after another.
    std::optional<TPackPipeline> pipeline;
    if (IsBuiltInCompression(Compression))
        pipeline.emplace(sources.size(), openSource, Compression == zcDeflate);
    const auto report = [this](std::int64_t written) { ReportProgress(written); };
    std::size_t next = 0;
    for (const TPackItem& item : Items) {
        if (IsFolder(item)) {
            AddFolderEntry(item.Path, item.EntryName, TREE_NAMES);
            continue;
        }
        const std::size_t index = next++;
        if (!pipeline) {
            TPackSource source = openSource(index);
            const TScopedValue<std::string> currentFile(FCurrentFile, item.Path);
            Add(*source.Stream, std::move(source.Header));
            continue;
        }
        TPackedChunk chunk = pipeline->Next();
        TZipHeader header = std::move(chunk.Header);
        const TScopedValue<std::string> currentFile(FCurrentFile, item.Path);
        if (chunk.Last && chunk.Data.size() <= ONE_WRITE_LIMIT) {
            AddEntryAtOnce(header, chunk.Length, chunk.Crc32, chunk.Data);
            continue;
        }
        AddEntry(header, nullptr, chunk.EntrySize, [&](platform::TStream& archive, std::uint32_t crc) {
            return WriteChunks(*pipeline, chunk, archive, crc, report);
        });
    }
}

} // namespace zip
