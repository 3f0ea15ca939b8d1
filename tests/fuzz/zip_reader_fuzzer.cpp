// Feeds arbitrary bytes to the archive reader: open, list names (as the directory holds them
// and as extraction takes them) and comments, then extract everything into a fresh
// temporary folder, which is checked and removed afterwards.
// Engine errors are expected; crashes, sanitizer reports and files written outside the
// folder are not.
#include "platform/errors.h"
#include "platform/memory_stream.h"
#include "zip/archive/zip_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Bounds what one input may make the extraction write, so that a few bytes announcing
// gigabytes do not fill the disk.
constexpr std::uint64_t MAX_EXTRACTED_BYTES = 16 * 1024 * 1024;

// A parent folder with the extraction folder as its only child: anything else appearing
// in the parent was written outside the extraction folder.
class TSandbox {
public:
    TSandbox()
    {
        std::string pattern = (fs::temp_directory_path() / "zip-reader-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        FParent = pattern;
        FFolder = FParent / "dest";
    }
    ~TSandbox()
    {
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(FParent, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(FParent, ignored);
    }
    std::string Folder() const { return FFolder.string(); }
    void CheckNothingOutside() const
    {
        for (const auto& item : fs::directory_iterator(FParent)) {
            if (item.path() != FFolder) {
                std::fprintf(stderr, "written outside the extraction folder: %s\n", item.path().c_str());
                std::abort();
            }
        }
    }

private:
    fs::path FParent;
    fs::path FFolder;
};

template <typename F>
void Tolerate(F&& action)
{
    try {
        action();
    } catch (const platform::EError&) {
    } catch (const std::exception&) {
    }
}

std::uint64_t AnnouncedBytes(const zip::TZipFile& archive)
{
    std::uint64_t total = 0;
    for (const auto& header : archive.FileInfos())
        total += header.UncompressedSize;
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::TMemoryStream stream(platform::TBytes(data, data + size));
    zip::TZipFile archive;
    try {
        archive.Open(stream, zip::zmRead);
    } catch (const std::exception&) {
        return 0;
    }
    Tolerate([&] { archive.FileNames(); });
    Tolerate([&] { archive.Comment(); });
    for (int i = 0; i < archive.FileCount(); ++i) {
        Tolerate([&] { archive.FileComment(i); });
        Tolerate([&] { archive.ExtractionName(i); });
    }
    if (AnnouncedBytes(archive) <= MAX_EXTRACTED_BYTES) {
        const TSandbox sandbox;
        Tolerate([&] { archive.ExtractAll(sandbox.Folder()); });
        sandbox.CheckNothingOutside();
    }
    return 0;
}
