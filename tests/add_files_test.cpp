// Adding a list of files on every core must give the archive that adding them one by one
// gives: the same entries in order, headers, sizes and CRC-32s, Deflate data that inflates
// to the files, stored data byte for byte; the same failures, stopping at the first; and
// progress per entry, in order, ending at each entry's size.
#include "platform/memory_stream.h"
#include "support/test_support.h"
#include "zip/archive/zip_file.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zip;
using platform::TBytes;
using testing_support::ErrorOf;
using testing_support::RandomBytes;
using testing_support::TTempDir;
using testing_support::WriteFileBytes;

namespace {

// Each line carries its own number and one of 512 noise values taken in turn, so the text
// compresses well without being one long repeat.
TBytes TextBytes(std::size_t count, unsigned seed)
{
    const TBytes noise = RandomBytes(512, seed);
    TBytes bytes;
    for (std::size_t line = 0; bytes.size() < count; ++line) {
        const std::string text = "registro " + std::to_string(line) + " codigo " + std::to_string(noise[line % 512]) + "\n";
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    // The loop tests the size before it adds a line, so it may overshoot. For count 40, two lines
    // of 20 to 22 bytes give 40 to 44, and the cut leaves exactly 40, usually inside a line.
    bytes.resize(count);
    return bytes;
}

class AddFiles : public ::testing::TestWithParam<TZipCompression> {
protected:
    // Files of every shape: empty, small, several chunks of text, incompressible.
    std::vector<std::string> MakeFiles()
    {
        // The order is relied on: tests pick files by index, and the one with the throwing event
        // expects two complete entries before large.log, which is paths[2].
        const std::pair<const char*, TBytes> files[] = {
            {"empty.txt", {}},
            {"small.txt", TextBytes(700, 1)},
            {"large.log", TextBytes(2600 * 1024, 2)},
            {"random.bin", RandomBytes(1100 * 1024, 3)},
            {"last.txt", TextBytes(40, 4)},
        };
        std::vector<std::string> paths;
        for (const auto& [name, bytes] : files) {
            paths.push_back(Dir / name);
            WriteFileBytes(paths.back(), bytes);
            // Keyed by the bare file name, because the tests look the expected bytes up by entry
            // name, while paths holds the full paths handed to the archive.
            Contents[name] = bytes;
        }
        return paths;
    }

    // Runs add on an archive open for writing and returns the bytes once Close has completed them.
    // An exception from add passes through and skips Close, which lets a test capture the error of
    // a single failing Add.
    TBytes Pack(const std::function<void(TZipFile&)>& add)
    {
        platform::TMemoryStream archive;
        TZipFile zip;
        zip.Open(archive, zmWrite);
        add(zip);
        zip.Close();
        return archive.Bytes();
    }

    // Entry name and its data, read back through the engine (which checks size and CRC).
    std::vector<std::pair<std::string, TBytes>> Extracted(const TBytes& archiveBytes)
    {
        platform::TMemoryStream archive(archiveBytes);
        TZipFile zip;
        zip.Open(archive, zmRead);
        std::vector<std::pair<std::string, TBytes>> entries;
        for (int index = 0; index < zip.FileCount(); ++index) {
            TZipHeader local;
            const auto data = zip.Read(index, local);
            // The size comes from the directory entry and not from the local header that Read
            // fills in. For an empty entry the read asks for zero bytes.
            TBytes bytes(zip.FileInfo(index).UncompressedSize);
            data->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
            entries.emplace_back(zip.FileName(index), std::move(bytes));
        }
        return entries;
    }

    // The headers are parsed back from the finished bytes, so comparing them covers what was
    // written and not what the writing object held in memory.
    static std::vector<TZipHeader> Directory(const TBytes& archiveBytes)
    {
        platform::TMemoryStream archive(archiveBytes);
        TZipFile zip;
        zip.Open(archive, zmRead);
        return zip.FileInfos();
    }

    TTempDir Dir;
    std::map<std::string, TBytes> Contents;
};

TEST_P(AddFiles, GivesTheEntriesThatAddingOneByOneGives)
{
    const std::vector<std::string> paths = MakeFiles();
    const TBytes one = Pack([&](TZipFile& zip) {
        for (const std::string& path : paths)
            zip.Add(path, "", GetParam());
    });
    const TBytes all = Pack([&](TZipFile& zip) { zip.AddFiles(paths, GetParam()); });

    if (GetParam() == zcStored) {
        EXPECT_EQ(all, one) << "stored archives are byte for byte the same";
    }
    auto expected = Directory(one);
    auto actual = Directory(all);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Deflate data may differ in size; everything else is the same.
        EXPECT_EQ(actual[i].CRC32, expected[i].CRC32) << i;
        EXPECT_EQ(actual[i].UncompressedSize, expected[i].UncompressedSize) << i;
        if (actual[i].UncompressedSize == 0) {
            EXPECT_EQ(actual[i].CompressedSize, expected[i].CompressedSize) << "an empty entry is 03 00";
        }
        // Zeroed on both sides so that the comparison of whole headers below covers the remaining
        // fields. The offsets go with the sizes: one entry that compresses differently moves every
        // local header after it.
        actual[i].CompressedSize = expected[i].CompressedSize = 0;
        actual[i].LocalHeaderOffset = expected[i].LocalHeaderOffset = 0;
        EXPECT_EQ(actual[i], expected[i]) << i;
    }
    // A name missing from Contents looks up empty bytes, so an entry with data under a wrong name
    // fails here too.
    for (const auto& [name, bytes] : Extracted(all))
        EXPECT_EQ(bytes, Contents[name]) << name;
}

TEST_P(AddFiles, FirstFailingFileStopsItWithAddsErrorAndKeepsTheEntriesBefore)
{
    std::vector<std::string> paths = MakeFiles();
    const std::string missing = Dir / "missing.txt";
    // The expected text is taken from Add itself on the same missing path, so the test does not
    // depend on its wording.
    const std::string addsError = ErrorOf([&] { Pack([&](TZipFile& zip) { zip.Add(missing, "", GetParam()); }); });
    // The bad path stands third, second and first, so the archives must keep 2, 1 and 0 entries.
    // The good files after it must not be added.
    for (const std::vector<std::string>& list : {std::vector<std::string>{paths[0], paths[2], missing, paths[1]},
                                                 std::vector<std::string>{paths[2], "", paths[3]},
                                                 std::vector<std::string>{missing, paths[2]}}) {
        platform::TMemoryStream archive;
        TZipFile zip;
        zip.Open(archive, zmWrite);
        const std::string error = ErrorOf([&] { zip.AddFiles(list, GetParam()); });
        EXPECT_EQ(error, list[1].empty() ? "File name must not be empty" : addsError);
        // Closing after the failure still has to give a readable archive, since the entries
        // finished before it are read back below.
        zip.Close();
        const std::size_t kept = static_cast<std::size_t>(std::find_if(list.begin(), list.end(), [&](const std::string& path) {
                                     return path.empty() || path == missing;
                                 }) - list.begin());
        EXPECT_EQ(Directory(archive.Bytes()).size(), kept);
        for (const auto& [name, bytes] : Extracted(archive.Bytes()))
            EXPECT_EQ(bytes, Contents[name]) << name;
    }
}

TEST_P(AddFiles, ProgressFollowsEachEntryInOrderAndEndsAtItsSize)
{
    const std::vector<std::string> paths = MakeFiles();
    struct TEvent {
        std::string FileName;
        std::uint32_t Size;
        std::int64_t Position;
    };
    std::vector<TEvent> events;
    Pack([&](TZipFile& zip) {
        zip.SetOnProgress([&](TZipFile&, const std::string& fileName, const TZipHeader& header, std::int64_t position) {
            events.push_back({fileName, header.UncompressedSize, position});
        });
        zip.AddFiles(paths, GetParam());
    });
    // Runs on across all the files, so the events must form one unbroken group per path in list
    // order. Any event left over or out of place makes the last check fail.
    std::size_t next = 0;
    for (const std::string& path : paths) {
        const auto size = static_cast<std::int64_t>(Contents[testing_support::Utf8Of(testing_support::PathOf(path).filename())].size());
        // Below zero, so that a first report at 0 counts as a rise. An empty file needs exactly
        // such a report, and a file without any report stays at -1 and fails the size check.
        std::int64_t previous = -1;
        ASSERT_LT(next, events.size());
        for (; next < events.size() && events[next].FileName == path; ++next) {
            EXPECT_GT(events[next].Position, previous) << path;
            EXPECT_EQ(events[next].Size, size) << path;
            previous = events[next].Position;
        }
        EXPECT_EQ(previous, size) << path << " ends at its size";
    }
    EXPECT_EQ(next, events.size());
}

// Extraction checks that each entry's data ends where its compressed size says; an
// incompressible file whose data ends a few bytes into the decoder's last input block
// once failed that check.
TEST_P(AddFiles, EveryEntryExtractsWithItsSizesAndCrcChecked)
{
    std::vector<std::string> paths = MakeFiles();
    paths.push_back(Dir / "random_3MiB.bin");
    Contents["random_3MiB.bin"] = RandomBytes((3 << 20) + 17, 5);
    WriteFileBytes(paths.back(), Contents["random_3MiB.bin"]);
    platform::TMemoryStream archive(Pack([&](TZipFile& zip) { zip.AddFiles(paths, GetParam()); }));
    TZipFile zip;
    zip.Open(archive, zmRead);
    // A second folder, so that the files compared below are the extracted ones and not the sources
    // in Dir.
    const TTempDir target;
    zip.ExtractAll(testing_support::Utf8Of(target.Path()));
    // Goes through the expected files and not the archive's entries, so a file that was never
    // extracted is noticed.
    for (const auto& [name, bytes] : Contents)
        EXPECT_EQ(testing_support::ReadFileBytes(target / name), bytes) << name;
}

TEST_P(AddFiles, AnEventThatThrowsStopsItAndTheEntriesBeforeStay)
{
    const std::vector<std::string> paths = MakeFiles();
    platform::TMemoryStream archive;
    TZipFile zip;
    zip.Open(archive, zmWrite);
    zip.SetOnProgress([&](TZipFile&, const std::string& fileName, const TZipHeader&, std::int64_t position) {
        // A report at position 0 is let through, so the exception comes when part of the third
        // file has been processed. The two files before it must then be the only entries.
        if (fileName == paths[2] && position > 0)
            throw std::runtime_error("cancelled");
    });
    EXPECT_EQ(ErrorOf([&] { zip.AddFiles(paths, GetParam()); }), "cancelled");
    zip.Close();
    EXPECT_EQ(Directory(archive.Bytes()).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Methods, AddFiles, ::testing::Values(zcDeflate, zcStored),
                         [](const auto& info) { return info.param == zcDeflate ? "deflate" : "stored"; });

} // namespace
