// Adding a list of files on every core: the pack pipeline opens, reads and compresses the
// files ahead, in chunks, while this thread writes each entry in order through the core
// add, joining its chunks into one Deflate stream and their CRC-32s into one.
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

} // namespace

void TZipFile::AddFiles(const std::vector<std::string>& FileNames, TZipCompression Compression)
{
    // A codec registered in place of a built-in one gets every file, one after another.
    if (!IsBuiltInCompression(Compression)) {
        for (const std::string& fileName : FileNames)
            Add(fileName, "", Compression);
        return;
    }
    const auto openSource = [this, &FileNames, Compression](std::size_t index) {
        TPreparedFile file = PrepareFile(FileNames[index], "", Compression);
        return TPackSource{std::move(file.Source), std::move(file.Header), FileNames[index], file.Size};
    };
    TPackPipeline pipeline(FileNames.size(), openSource, Compression == zcDeflate);
    for (const std::string& fileName : FileNames) {
        TPackedChunk chunk = pipeline.Next();
        TZipHeader header = std::move(chunk.Header);
        const TScopedValue<std::string> currentFile(FCurrentFile, fileName);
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
