// Feeds arbitrary bytes to the adding path: the input is cut into entries (a name and
// its data, stored or Deflate, added from bytes or from a file), which are added to a new
// archive in memory; the archive is then opened again and every entry that was added is
// read back and compared. Refusals by Add are expected; an archive that does not give
// back what was added, crashes and sanitizer reports are not.
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "zip/archive/checked_copy.h"
#include "zip/archive/zip_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct TAddedEntry {
    std::string Name;
    platform::TBytes Data;
};

// Takes the bytes of an input one field at a time; past its end every field is empty.
class TInput {
public:
    TInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    bool AtEnd() const { return FPosition >= FSize; }
    std::uint8_t Byte() { return AtEnd() ? 0 : FData[FPosition++]; }
    platform::TBytes Bytes(std::size_t count)
    {
        count = std::min(count, FSize - FPosition);
        platform::TBytes bytes(FData + FPosition, FData + FPosition + count);
        FPosition += count;
        return bytes;
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPosition = 0;
};

[[noreturn]] void Fail(const std::string& what, const std::string& name)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what.c_str(), name.c_str());
    std::abort();
}

// A file holding the data, for adding by path; removed with its folder.
class TSourceFile {
public:
    explicit TSourceFile(const platform::TBytes& data)
    {
        std::string pattern = (fs::temp_directory_path() / "zip-writer-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        FFolder = pattern;
        platform::TFileStream file((FFolder / "source").string(), platform::TFileOpenMode::fmCreate);
        file.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    }
    ~TSourceFile()
    {
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
    }
    std::string Path() const { return (FFolder / "source").string(); }

private:
    fs::path FFolder;
};

void AddEntry(zip::TZipFile& archive, const TAddedEntry& entry, bool fromFile, zip::TZipCompression method)
{
    if (fromFile) {
        const TSourceFile source(entry.Data);
        archive.Add(source.Path(), entry.Name, method);
    } else {
        archive.Add(entry.Data, entry.Name, method);
    }
}

void CheckReadBack(platform::TMemoryStream& stream, const std::vector<TAddedEntry>& added)
{
    stream.SetPosition(0);
    zip::TZipFile archive;
    archive.Open(stream, zip::zmRead);
    if (archive.FileCount() != static_cast<int>(added.size()))
        Fail("entry count differs", std::to_string(archive.FileCount()));
    for (int i = 0; i < archive.FileCount(); ++i) {
        const TAddedEntry& expected = added[static_cast<std::size_t>(i)];
        if (archive.FileName(i) != expected.Name)
            Fail("name differs", expected.Name);
        zip::TZipHeader local;
        const auto data = archive.Read(i, local);
        platform::TMemoryStream copy;
        zip::CopyCheckedEntryData(*data, &copy, archive.FileInfo(i), expected.Name);
        if (copy.Bytes() != expected.Data)
            Fail("data differs", expected.Name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TInput input(data, size);
    platform::TMemoryStream stream;
    std::vector<TAddedEntry> added;
    {
        zip::TZipFile archive;
        archive.Open(stream, zip::zmWrite);
        while (!input.AtEnd() && added.size() < 16) {
            const std::uint8_t flags = input.Byte();
            const platform::TBytes nameBytes = input.Bytes(input.Byte() % 64);
            const std::size_t dataLength = input.Byte() | (static_cast<std::size_t>(input.Byte()) << 8);
            TAddedEntry entry{std::string(nameBytes.begin(), nameBytes.end()), input.Bytes(dataLength)};
            // Names that are not text cannot be asked for again; they are not added.
            if (!platform::IsWellFormedUTF8(nameBytes.data(), nameBytes.size()))
                continue;
            const auto method = (flags & 1) != 0 ? zip::zcDeflate : zip::zcStored;
            const bool fromFile = (flags & 2) != 0;
            // A file added without a name is stored under its own file name.
            if (fromFile && entry.Name.empty())
                entry.Name = "source";
            try {
                AddEntry(archive, entry, fromFile, method);
            } catch (const platform::EError&) {
                continue; // refused: the archive keeps the entries before it
            }
            added.push_back(std::move(entry));
        }
        archive.Close();
    }
    try {
        CheckReadBack(stream, added);
    } catch (const std::exception& error) {
        Fail(std::string("reading back failed: ") + error.what(), "");
    }
    return 0;
}
