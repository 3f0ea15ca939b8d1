// Adding entries: files, streams and byte arrays; the headers written for them; the
// limits of a zip file without ZIP64; and failures that must leave a valid archive.
#include "platform/date_time.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/memory_stream.h"
#include "platform/paths.h"
#include "support/test_support.h"
#include "zip/format/dos_date_time.h"
#include "zip/codecs/zdecompression_stream.h"
#include "zip/format/zip_exception.h"
#include "zip/archive/verified_io.h"
#include "zip/archive/zip_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>
#include <zlib.h>

using namespace zip;
using platform::TBytes;
using platform::TMemoryStream;
using platform::TSeekOrigin;
using testing_support::BytesOf;
using testing_support::TTempDir;
using testing_support::WriteFileBytes;

using platform::fixtures::THostErrorCodes;
using testing_support::ErrorOf;
using testing_support::HostErrorText;
using testing_support::MissingFileText;
using testing_support::RandomBytes;
using testing_support::Utf8Of;

namespace {

// Repeats a 57-byte line until count bytes are filled, cutting the last repeat short: 1000 bytes
// hold 17 whole lines and 31 bytes more. The result compresses well and is the same for the same
// count, so tests call it again to get the expected content.
TBytes TextLikeBytes(std::size_t count)
{
    const std::string line = "Nota fiscal 000123; cliente Vordanquelix; valor 1.234,56\n";
    TBytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(line[i % line.size()]);
    return bytes;
}

// Runs zlib's crc32 over the whole array in one call, independent of how the archive code splits
// its reads. An empty array gives 0, even when its data pointer is null.
std::uint32_t Crc32Of(const TBytes& bytes)
{
    return static_cast<std::uint32_t>(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Copies count bytes starting at offset. There is no range check, so offset + count must not
// exceed the size of the array.
TBytes Slice(const TBytes& bytes, std::size_t offset, std::size_t count)
{
    return TBytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                  bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

// One entry as it lies in the archive bytes: its central record, its local header (parsed
// from the bytes at LocalHeaderOffset) and its raw data.
struct TStoredEntry {
    TZipHeader Central;
    TZipHeader Local;
    TBytes Data;
};

// Takes the central records from TZipFile but reads each local header and its data straight from
// the archive bytes, so that tests can compare two separately obtained views of an entry. The
// result keeps the order of FileInfos.
std::vector<TStoredEntry> EntriesOf(const TBytes& archive)
{
    TMemoryStream stream(archive);
    TZipFile zip;
    zip.Open(stream, zmRead);
    std::vector<TStoredEntry> entries;
    for (const TZipHeader& central : zip.FileInfos()) {
        TStoredEntry entry{central, {}, {}};
        const std::size_t offset = central.LocalHeaderOffset;
        // The four bytes are the signature of a local header. This is EXPECT and not ASSERT
        // because gtest's fatal assertions need a function returning void.
        EXPECT_EQ(Slice(archive, offset, 4), (TBytes{0x50, 0x4B, 0x03, 0x04}));
        // Decoding starts after the 4-byte signature, while LOCALHEADER_SIZE below is counted from
        // the signature itself.
        DecodeLocalHeaderFixed(archive.data() + offset + 4, entry.Local);
        const std::size_t nameStart = offset + LOCALHEADER_SIZE;
        entry.Local.FileName = Slice(archive, nameStart, entry.Local.FileNameLength);
        // The data start after the name and the extra field, both measured by the local header;
        // their length comes from the central record.
        entry.Data = Slice(archive, nameStart + entry.Local.FileNameLength + entry.Local.ExtraFieldLength,
                           central.CompressedSize);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Gives back the original content of an entry. Stored data are returned as they lie; everything
// else is treated as deflate, so entries of other methods must not be passed in.
TBytes Unpacked(const TStoredEntry& entry)
{
    if (entry.Central.CompressionMethod == zcStored)
        return entry.Data;
    TMemoryStream source(entry.Data);
    // Window bits of -15 tell zlib to expect raw deflate data with a 32 KiB window and no zlib
    // header or checksum, which is how zip entries hold it.
    TZDecompressionStream inflater(source, -15);
    // The output size is the one the central record claims, so a wrong UncompressedSize shows up
    // when a test compares the content. An empty entry skips the read.
    TBytes out(entry.Central.UncompressedSize);
    if (!out.empty())
        inflater.ReadBuffer(out.data(), static_cast<std::int64_t>(out.size()));
    return out;
}

// The local header must say what the central record says about the entry.
void ExpectHeadersAgree(const TStoredEntry& entry)
{
    const TZipHeader& c = entry.Central;
    const TZipHeader& l = entry.Local;
    EXPECT_EQ(l.RequiredVersion, c.RequiredVersion);
    EXPECT_EQ(l.Flag, c.Flag);
    EXPECT_EQ(l.CompressionMethod, c.CompressionMethod);
    EXPECT_EQ(l.ModifiedDateTime, c.ModifiedDateTime);
    EXPECT_EQ(l.CRC32, c.CRC32);
    EXPECT_EQ(l.CompressedSize, c.CompressedSize);
    EXPECT_EQ(l.UncompressedSize, c.UncompressedSize);
    EXPECT_EQ(l.FileName, c.FileName);
    // Without an extra field the data follow the name directly. The tests that compute offsets as
    // header size plus name length plus data size depend on this.
    EXPECT_EQ(l.ExtraFieldLength, 0);
}

// Exposes the state the archive object keeps while it adds an entry.
// A source that announces more bytes than it delivers.
class TShortStream : public platform::TStream {
public:
    // Read and Seek work on the bytes really held, while Size returns the announced number. With
    // "abc" announced as 10, a reader that goes by Size gets 3 bytes and then runs dry.
    TShortStream(TBytes delivered, std::int64_t announced) : FData(std::move(delivered)), FAnnounced(announced) {}
    std::int64_t Read(void* buffer, std::int64_t count) override { return FData.Read(buffer, count); }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return FData.Seek(offset, origin); }
    std::int64_t Size() override { return FAnnounced; }

private:
    TMemoryStream FData;
    std::int64_t FAnnounced;
};

// A source that reports a size past 4 GiB without holding any data; reading it is a fault.
class THugeStream : public platform::TStream {
public:
    explicit THugeStream(std::int64_t size) : FSize(size) {}
    // Throwing a different error than the size check does makes a test fail if the size is looked
    // at only after reading has begun.
    std::int64_t Read(void*, std::int64_t) override { throw std::logic_error("a huge source must not be read"); }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        // The position is just a number, with no data behind it. After SetPosition(100) on a size
        // of 4 GiB + 100, exactly 4 GiB remain.
        const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPosition : FSize;
        return FPosition = base + offset;
    }
    std::int64_t Size() override { return FSize; }

private:
    std::int64_t FSize;
    std::int64_t FPosition = 0;
};

// A source that can only go forward: adding must read it once.
class TForwardOnlyStream : public platform::TStream {
public:
    explicit TForwardOnlyStream(TBytes bytes) : FData(std::move(bytes)) {}
    std::int64_t Read(void* buffer, std::int64_t count) override { return FData.Read(buffer, count); }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        // Each request is turned into an absolute target first, so the three origins share one
        // check. A seek by 0 from the current position, the usual way to ask for the position,
        // passes.
        const std::int64_t target = origin == TSeekOrigin::soCurrent ? FData.Position() + offset
                                    : origin == TSeekOrigin::soBeginning ? offset
                                                                         : FData.Size() + offset;
        // Going to the end and back to measure the source is refused as well, since the way back
        // lies before the current position.
        if (target < FData.Position())
            throw std::logic_error("the source was read a second time");
        return FData.Seek(target, TSeekOrigin::soBeginning);
    }
    std::int64_t Size() override { return FData.Size(); }

private:
    TMemoryStream FData;
};

// An archive stream whose bytes start at a position just under 4 GiB: positions are BASE
// plus the offset into the memory that holds them.
class THighOffsetStream : public platform::TStream {
public:
    // Leaves 100000 bytes before 0xFFFFFFFF, the largest offset a 32-bit zip field can hold, so a
    // small test archive can reach the limit.
    static constexpr std::int64_t BASE = 0xFFFFFFFFLL - 100000;
    std::int64_t Read(void* buffer, std::int64_t count) override { return FData.Read(buffer, count); }
    std::int64_t Write(const void* buffer, std::int64_t count) override { return FData.Write(buffer, count); }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        // An absolute target has to be brought down by BASE before it means anything in memory:
        // BASE + 1039 becomes 1039. Offsets relative to the current position or the end need no
        // such change; just the result is shifted back up.
        if (origin == TSeekOrigin::soBeginning)
            return BASE + FData.Seek(offset - BASE, TSeekOrigin::soBeginning);
        return BASE + FData.Seek(offset, origin);
    }
    // An empty stream reports BASE and not 0, in keeping with the positions Seek returns.
    std::int64_t Size() override { return BASE + FData.Size(); }
    // The new size is given on the shifted scale too, so it must be at least BASE.
    void SetSize(std::int64_t newSize) override { FData.SetSize(newSize - BASE); }
    // Index 0 of these bytes is position BASE of the stream; tests subtract or add BASE when they
    // compare offsets with them.
    const TBytes& Bytes() const { return FData.Bytes(); }

private:
    TMemoryStream FData;
};

// An archive written to memory.
class AddEntries : public ::testing::Test {
protected:
    // Each test starts with an empty archive already open for writing.
    AddEntries() { Zip.Open(Archive, zmWrite); }

    // The central directory is written by Close, so the bytes can be parsed only after it. Call
    // this after the last Add.
    std::vector<TStoredEntry> CloseAndRead()
    {
        Zip.Close();
        return EntriesOf(Archive.Bytes());
    }

    TTempDir Dir;
    TMemoryStream Archive;
    // Declared after Archive and therefore destroyed before it, so the stream outlives the object
    // that writes to it.
    TZipFile Zip;
};

} // namespace

// Deflating nothing still yields output: one final block with fixed codes holding just the end
// mark. That takes 3 header bits and a 7-bit code, 10 bits in all, padded to the 2 bytes 03 00.
// The CRC of no bytes is 0.
TEST_F(AddEntries, EmptyFileIsTheEmptyDeflateStream)
{
    WriteFileBytes(Dir / "empty.txt", {});
    Zip.Add(Dir / "empty.txt");
    const auto entries = CloseAndRead();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Central.UncompressedSize, 0u);
    EXPECT_EQ(entries[0].Central.CompressedSize, 2u);
    EXPECT_EQ(entries[0].Central.CRC32, 0u);
    EXPECT_EQ(entries[0].Data, (TBytes{0x03, 0x00}));
    ExpectHeadersAgree(entries[0]);
}

// Name serves as file name, entry name and suffix of the test's name, so it must be unique and
// made of letters, digits and underscores, as gtest demands.
struct TContentCase {
    const char* Name;
    TBytes Content;
    TZipCompression Method;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TContentCase& c, std::ostream* os)
{
    *os << c.Name;
}

class AddContent : public AddEntries, public ::testing::WithParamInterface<TContentCase> {};

TEST_P(AddContent, HeadersAgreeAndTheDataComesBackWithItsCrc)
{
    const TContentCase& c = GetParam();
    WriteFileBytes(Dir / "first.bin", BytesOf("a first entry, so that offsets are not 0"));
    WriteFileBytes(Dir / c.Name, c.Content);
    Zip.Add(Dir / "first.bin", "", zcStored);
    Zip.Add(Dir / c.Name, "", c.Method);
    const auto entries = CloseAndRead();
    ASSERT_EQ(entries.size(), 2u);
    const TStoredEntry& entry = entries[1];
    ExpectHeadersAgree(entry);
    // The low byte 20 means version 2.0 of the zip format, and the high byte, which names the host
    // system, is 0.
    EXPECT_EQ(entry.Central.MadeByVersion, 20);
    EXPECT_EQ(entry.Central.RequiredVersion, 20);
    EXPECT_EQ(entry.Central.CompressionMethod, c.Method);
    EXPECT_EQ(entry.Central.UncompressedSize, c.Content.size());
    EXPECT_EQ(entry.Central.CRC32, Crc32Of(c.Content));
    // The second header must follow the first entry without a gap. The 9 is the length of
    // "first.bin", and its content has 40 bytes, so with a 30-byte header the offset grows by 30 +
    // 9 + 40 = 79.
    EXPECT_EQ(entry.Central.LocalHeaderOffset,
              entries[0].Central.LocalHeaderOffset + LOCALHEADER_SIZE + 9 + entries[0].Central.CompressedSize);
    EXPECT_EQ(Unpacked(entry), c.Content);
    // Only stored data have a size known beforehand. For deflate the size depends on the
    // compressor, so the round trip above is the check.
    if (c.Method == zcStored) {
        EXPECT_EQ(entry.Central.CompressedSize, c.Content.size());
    }
}

// Besides empty and repetitive content the cases include random bytes, which deflate cannot
// shrink; there the compressed data are about as long as the source.
INSTANTIATE_TEST_SUITE_P(
    Contents, AddContent,
    ::testing::Values(TContentCase{"empty_stored", {}, zcStored}, TContentCase{"text", TextLikeBytes(300000), zcDeflate},
                      TContentCase{"text_stored", TextLikeBytes(5000), zcStored},
                      TContentCase{"random", RandomBytes(1500000, 1), zcDeflate},
                      TContentCase{"random_stored", RandomBytes(1500000, 2), zcStored}),
    [](const auto& info) { return std::string(info.param.Name); });

// The two source files share a name but lie in different folders, so dropping the folder gives two
// entries with equal names. The archive accepts such duplicates and keeps them in the order of
// adding.
TEST_F(AddEntries, EntryIsNamedByTheFileNamePartUnlessANameIsGiven)
{
    std::filesystem::create_directories(Dir.Path() / "a");
    std::filesystem::create_directories(Dir.Path() / "b");
    WriteFileBytes(Dir / "a/Nota Fiscal.pdf", BytesOf("one"));
    WriteFileBytes(Dir / "b/Nota Fiscal.pdf", BytesOf("two"));
    Zip.Add(Dir / "a/Nota Fiscal.pdf");
    Zip.Add(Dir / "b/Nota Fiscal.pdf");
    Zip.Add(Dir / "a/Nota Fiscal.pdf", "docs/given.pdf");
    EXPECT_EQ(Zip.FileNames(), (std::vector<std::string>{"Nota Fiscal.pdf", "Nota Fiscal.pdf", "docs/given.pdf"}));
    const auto entries = CloseAndRead();
    // Looking at the second entry's content shows that the later duplicate neither replaced the
    // first nor took over its data.
    EXPECT_EQ(Unpacked(entries[1]), BytesOf("two"));
}

// NameBytes are the raw bytes expected in both headers, and Flag is the whole general purpose flag
// word; bit 11, 0x0800, marks a name as UTF-8.
struct TNameEncodingCase {
    bool UTF8Support;
    TBytes NameBytes;
    std::uint16_t Flag;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TNameEncodingCase& c, std::ostream* os)
{
    *os << (c.UTF8Support ? "utf8" : "code page");
}

class AddNameEncoding : public AddEntries, public ::testing::WithParamInterface<TNameEncodingCase> {};

TEST_P(AddNameEncoding, NameBytesAndFlagFollowTheUtf8Switch)
{
    const TNameEncodingCase& c = GetParam();
    // The switch is set before either Add, because it decides how the name of an entry is encoded.
    Zip.SetUTF8Support(c.UTF8Support);
    WriteFileBytes(Dir / "Relatório.txt", BytesOf("r"));
    // The name is taken from the file path here and given outright in the next call, and both ways
    // must lead to the same bytes and flag.
    Zip.Add(Dir / "Relatório.txt");
    Zip.Add(BytesOf("r"), "Relatório.txt");
    const auto entries = CloseAndRead();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.Central.FileName, c.NameBytes);
        EXPECT_EQ(entry.Central.Flag, c.Flag);
        ExpectHeadersAgree(entry);
    }
}

// In the second case the accented letter is the single byte A2 of the old DOS code page and the
// flag is 0. The hex escape ends before "rio" because r is not a hex digit.
INSTANTIATE_TEST_SUITE_P(Switch, AddNameEncoding,
                         ::testing::Values(TNameEncodingCase{true, BytesOf("Relatório.txt"), 0x0800},
                                           TNameEncodingCase{false, BytesOf("Relat\xA2rio.txt"), 0}));

// An entry covers what lies between the stream's position and its end. With 300 bytes and position
// 100 that is bytes 100 to 299, and a stream already at its end makes an empty entry, not an
// error.
TEST_F(AddEntries, StreamIsAddedFromItsCurrentPosition)
{
    const TBytes content = RandomBytes(300, 5);
    TMemoryStream middle(content);
    middle.SetPosition(100);
    Zip.Add(middle, "tail.bin", zcDeflate, {faHidden, faArchive});
    TMemoryStream atEnd(content);
    atEnd.Seek(0, TSeekOrigin::soEnd);
    Zip.Add(atEnd, "nothing.bin");
    const auto entries = CloseAndRead();
    ASSERT_EQ(entries.size(), 2u);
    const TBytes tail = Slice(content, 100, 200);
    EXPECT_EQ(entries[0].Central.UncompressedSize, 200u);
    EXPECT_EQ(entries[0].Central.CRC32, Crc32Of(tail));
    EXPECT_EQ(Unpacked(entries[0]), tail);
    // Hidden is 0x02 and archive is 0x20, together 0x22. The second entry was added without
    // attributes and so has 0.
    EXPECT_EQ(entries[0].Central.ExternalAttributes, 0x22u);
    EXPECT_EQ(entries[1].Central.UncompressedSize, 0u);
    EXPECT_EQ(entries[1].Central.CRC32, 0u);
    EXPECT_EQ(entries[1].Central.ExternalAttributes, 0u);
}

TEST_F(AddEntries, SourceIsReadOnceAndTheCrcCoversTheBytesCompressed)
{
    // The odd 17 bytes keep the length from being a multiple of any usual buffer size, so the last
    // block read is a partial one.
    const TBytes content = TextLikeBytes(3 * 1024 * 1024 + 17);
    TForwardOnlyStream source(content);
    // A separate pass for the CRC would need a seek back to the start, which this source answers
    // with an exception.
    Zip.Add(source, "once.txt");
    const auto entries = CloseAndRead();
    EXPECT_EQ(entries[0].Central.CRC32, Crc32Of(content));
    EXPECT_EQ(Unpacked(entries[0]), content);
}

// Expected is the complete attribute value: 0x20 for archive, plus 0x01 when the file is
// read-only, which makes 0x21.
struct TAttributeCase {
    const char* FileName;
    bool ReadOnly;
    std::uint32_t Expected;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TAttributeCase& c, std::ostream* os)
{
    *os << c.FileName;
}

class AddAttributes : public AddEntries, public ::testing::WithParamInterface<TAttributeCase> {};

TEST_P(AddAttributes, FileAttributesBecomeMsDosBits)
{
    const TAttributeCase& c = GetParam();
    const std::string path = Dir / c.FileName;
    WriteFileBytes(path, BytesOf("attributes"));
    // The file must be filled before it is made read-only; the other order would make the write
    // fail.
    if (c.ReadOnly) {
        testing_support::MakeReadOnly(path);
    }
    Zip.Add(path);
    const auto entries = CloseAndRead();
    EXPECT_EQ(entries[0].Central.ExternalAttributes, c.Expected);
}

// Neither name starts with a dot, because POSIX hosts add the hidden bit for such names and these
// expectations have to hold on every host.
INSTANTIATE_TEST_SUITE_P(Files, AddAttributes,
                         ::testing::Values(TAttributeCase{"plain.txt", false, 0x20},
                                           TAttributeCase{"locked.txt", true, 0x21}));

// The packed MS-DOS form counts seconds in steps of two and years from 1980. So 23:59:59 comes
// back as 23:59:58, and a file from 1975 gets 0.
TEST_F(AddEntries, ModifiedTimeIsTheFilesLocalLastWriteTime)
{
    const struct {
        const char* Name;
        platform::TDateTime Local;
        std::uint32_t Expected; // 0: no packed form
    } cases[] = {
        {"june.txt", {2021, 6, 15, 10, 20, 30, 0}, DateTimeToWinFileDate({2021, 6, 15, 10, 20, 30, 0})},
        {"odd.txt", {2004, 2, 29, 23, 59, 59, 0}, DateTimeToWinFileDate({2004, 2, 29, 23, 59, 58, 0})},
        {"old.txt", {1975, 1, 1, 12, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        const std::string path = Dir / c.Name;
        WriteFileBytes(path, BytesOf("t"));
        // The case gives local time, while the file system is set through Unix time. The expected
        // value is local again, so a missing or doubled zone conversion would show.
        ASSERT_TRUE(platform::SetFileLastWriteTime(path, *platform::LocalToUnixTime(c.Local)));
        Zip.Add(path);
    }
    const auto entries = CloseAndRead();
    // Entries are matched to cases by index, which works because files are added in the order of
    // the list.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(entries[i].Central.ModifiedDateTime, cases[i].Expected) << cases[i].Name;
}

TEST_F(AddEntries, ProgressFollowsTheCopyAndCurrentStateIsClearedAfterwards)
{
    const std::string path = Dir / "big.bin";
    const TBytes content = RandomBytes(1024 * 1024, 9);
    WriteFileBytes(path, content);
    // Holds copies of what a report carried, so the events can be examined after the Add that
    // produced them has ended.
    struct TEvent {
        std::string FileName;
        TBytes EntryName;
        std::int64_t Position;
    };
    std::vector<TEvent> events;
    // The callback writes to events by reference, so events has to live as long as this callback
    // is installed. It is replaced further down, before reading starts.
    Zip.SetOnProgress([&](TZipFile&, const std::string& fileName, const TZipHeader& header, std::int64_t position) {
        events.push_back({fileName, header.FileName, position});
    });

    Zip.Add(path);
    // Random data do not shrink, so 1 MiB gives about 16 blocks of 64 KiB; asking for 10 leaves
    // room for differences in the compressor.
    ASSERT_GE(events.size(), 10u); // one per 64 KiB block of output, and one at the end
    for (const auto& event : events) {
        EXPECT_EQ(event.FileName, path);
        EXPECT_EQ(event.EntryName, BytesOf("big.bin"));
    }
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_LE(events[i - 1].Position, events[i].Position);
    // For a deflated entry the position counts bytes of the source, so the last report equals the
    // file's size and not the compressed size.
    EXPECT_EQ(events.back().Position, static_cast<std::int64_t>(content.size()));

    // Stored data reports once, with the archive's position after the data; the file added
    // before it is no longer current.
    events.clear();
    Zip.Add(BytesOf("12345"), "s.txt", zcStored);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].FileName, "");
    EXPECT_EQ(events[0].EntryName, BytesOf("s.txt"));
    // The first 5 is the length of the name "s.txt" and the second the five data bytes. For stored
    // data the position is thus one in the archive, unlike the source position reported for
    // deflate.
    EXPECT_EQ(events[0].Position, Zip.FileInfo(1).LocalHeaderOffset + LOCALHEADER_SIZE + 5 + 5);

    // This add breaks off after 3 of 10 announced bytes, which tests that the current file and
    // header are cleared on the error path too.
    TShortStream shortSource(BytesOf("abc"), 10);
    EXPECT_EQ(ErrorOf([&] { Zip.Add(shortSource, "short.txt"); }), "Stream read error");

    // Nothing of the adds, nor of the failed one, stays current: read back through the same
    // archive object, an entry read as a stream reports no file and no header.
    Zip.Close();
    // The archive object and its memory stream are used again, so any state the adds had left
    // behind would appear in the reports below.
    Archive.SetPosition(0);
    Zip.Open(Archive, zmRead);
    std::vector<std::pair<std::string, TZipHeader>> reports;
    Zip.SetOnProgress([&](TZipFile&, const std::string& fileName, const TZipHeader& header, std::int64_t) {
        reports.emplace_back(fileName, header);
    });
    TZipHeader local;
    // Entry 0 is "big.bin". Its data come through a stream, and the reports arise while that
    // stream is being read.
    const auto data = Zip.Read(0, local);
    TBytes readBack(content.size());
    data->ReadBuffer(readBack.data(), static_cast<std::int64_t>(readBack.size()));
    EXPECT_EQ(readBack, content);
    // Without this check the loop below would pass even if no report had come at all.
    ASSERT_FALSE(reports.empty());
    for (const auto& [fileName, header] : reports) {
        EXPECT_EQ(fileName, "");
        EXPECT_EQ(header, TZipHeader{});
    }
}

TEST_F(AddEntries, CoreAddRaisesVersionsTo20AndKeepsTheHostByte)
{
    // The low byte of MadeBy is the version and the high byte the host. 0x030A has version 10,
    // which is raised to 20 (0x14) and gives 0x0314; 0x033F has version 63 and stays as it is.
    // Required 45 is likewise above 20 and kept.
    const struct {
        std::uint16_t MadeBy, Required, ExpectedMadeBy, ExpectedRequired;
    } cases[] = {{0x0000, 0, 0x0014, 20}, {0x030A, 10, 0x0314, 20}, {0x033F, 45, 0x033F, 45}};
    for (const auto& c : cases) {
        TZipHeader header;
        header.MadeByVersion = c.MadeBy;
        header.RequiredVersion = c.Required;
        header.FileName = BytesOf("v.txt");
        TMemoryStream data(BytesOf("version"));
        Zip.Add(data, header);
    }
    const auto entries = CloseAndRead();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(entries[i].Central.MadeByVersion, cases[i].ExpectedMadeBy);
        EXPECT_EQ(entries[i].Central.RequiredVersion, cases[i].ExpectedRequired);
        ExpectHeadersAgree(entries[i]);
    }
}

TEST_F(AddEntries, CoreAddWithASeparateCentralHeaderFillsItsSizesAndKeepsTheRest)
{
    // The two headers carry different names on purpose, to show that neither overwrites the other.
    // ExpectHeadersAgree would therefore fail here.
    TZipHeader local;
    local.FileName = BytesOf("local.txt");
    TZipHeader central;
    central.FileName = BytesOf("central.txt");
    central.FileComment = BytesOf("comment");
    central.MadeByVersion = 0x0314;
    // An offset of 0 is right for this record, as its entry is the first in the archive.
    central.LocalHeaderOffset = 0;
    TMemoryStream data(BytesOf("payload"));
    Zip.Add(data, local, &central);
    const auto entries = CloseAndRead();
    EXPECT_EQ(entries[0].Central.FileName, BytesOf("central.txt"));
    // The caller set just the comment's bytes; its length, 7 for "comment", has been filled in by
    // Add, as have the CRC and the sizes.
    EXPECT_EQ(entries[0].Central.FileCommentLength, 7);
    EXPECT_EQ(entries[0].Central.CRC32, Crc32Of(BytesOf("payload")));
    EXPECT_EQ(entries[0].Central.UncompressedSize, 7u);
    EXPECT_EQ(entries[0].Local.FileName, BytesOf("local.txt"));
    EXPECT_EQ(entries[0].Local.CRC32, entries[0].Central.CRC32);
}

// The end record counts entries in 16-bit fields, so 65535 is the most it can express without
// ZIP64.
TEST_F(AddEntries, The65536thEntryIsRefusedAndTheFirst65535AreWritten)
{
    const TBytes one = {'1'};
    for (int i = 0; i < 65535; ++i)
        Zip.Add(one, std::string("e").append(std::to_string(i)), zcStored);
    EXPECT_EQ(ErrorOf([&] { Zip.Add(one, "one too many", zcStored); }), "The number of files has been exceeded");
    // The comma operator makes Close run first, so the copied bytes already include the directory
    // and the end record.
    const TBytes bytes = (Zip.Close(), Archive.Bytes());
    TMemoryStream stream(bytes);
    TZipFile reopened;
    reopened.Open(stream, zmRead);
    EXPECT_EQ(reopened.FileCount(), 65535);
    // Names were numbered from 0, so the last of the 65535 entries is "e65534".
    EXPECT_EQ(reopened.FileName(65534), "e65534");
    // Without a comment the end record is the last 22 bytes. Its two 16-bit entry counts sit at
    // offsets 8 and 10, and both read 65535.
    EXPECT_EQ(Slice(bytes, bytes.size() - 22 + 8, 4), (TBytes{0xFF, 0xFF, 0xFF, 0xFF})); // both entry counts
}

// Action performs the one Add that must fail. Message is a function and not a string because some
// texts contain the path of the temporary folder, which exists only once the test runs.
struct TFailureCase {
    const char* Situation;
    std::function<void(TZipFile&, const TTempDir&)> Action;
    std::function<std::string(const TTempDir&)> Message;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TFailureCase& c, std::ostream* os)
{
    *os << c.Situation;
}

class AddFailure : public AddEntries, public ::testing::WithParamInterface<TFailureCase> {};

// Puts a good entry before the failing one and then checks error text, entry count, content and
// total size. The size allows for the earlier data, one directory record with the 11 bytes of
// "earlier.txt", and the end record, so even one byte left by the failed add would show.
TEST_P(AddFailure, LeavesAValidArchiveWithTheEarlierEntries)
{
    const TFailureCase& c = GetParam();
    const TBytes earlier = TextLikeBytes(100000);
    Zip.Add(earlier, "earlier.txt");
    // The archive's bytes so far end with the earlier entry's data: the next entry, and at
    // the close the directory, start there.
    const std::int64_t appendPosition = Archive.Size();
    EXPECT_EQ(ErrorOf([&] { c.Action(Zip, Dir); }), c.Message(Dir));
    // The failed entry must be gone from the list before the close, or the directory would name
    // data that do not exist.
    EXPECT_EQ(Zip.FileCount(), 1);
    const auto entries = CloseAndRead();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Unpacked(entries[0]), earlier);
    // The archive ends right after its end record: no leftovers of the failed entry.
    EXPECT_EQ(Archive.Size(), appendPosition + static_cast<std::int64_t>(CENTRALHEADER_SIZE + 11 + ENDOFHEADER_SIZE));
}

// The cases range from names and files refused at the start to sources that run dry during the
// copy, when part of an entry may already be in the archive.
INSTANTIATE_TEST_SUITE_P(
    Situations, AddFailure,
    ::testing::Values(
        TFailureCase{"missing_file", [](TZipFile& zip, const TTempDir& dir) { zip.Add(dir / "missing.txt"); },
                     [](const TTempDir& dir) {
                         return "Cannot open file \"" + (dir / "missing.txt") + "\". " + MissingFileText();
                     }},
        TFailureCase{"relative_missing_file", [](TZipFile& zip, const TTempDir&) { zip.Add("no/such/file.txt"); },
                     [](const TTempDir&) {
                         // The message shows the full path although a relative one was passed in.
                         // The folder "no/such" is missing too, and hosts may have a separate
                         // error for that, so the code is not the one for a missing file.
                         return "Cannot open file \"" + platform::ExpandFileName("no/such/file.txt") + "\". " +
                                HostErrorText(&THostErrorCodes::MissingFolder);
                     }},
        TFailureCase{"folder", [](TZipFile& zip, const TTempDir& dir) { zip.Add(Utf8Of(dir.Path())); },
                     [](const TTempDir& dir) {
                         // Opening a folder as a file fails with an error of its own on each host,
                         // so the text is looked up and not written out.
                         return "Cannot open file \"" + Utf8Of(dir.Path()) + "\". " +
                                HostErrorText(&THostErrorCodes::FolderAsFile);
                     }},
        TFailureCase{"empty_path", [](TZipFile& zip, const TTempDir&) { zip.Add(std::string()); },
                     [](const TTempDir&) { return std::string("File name must not be empty"); }},
        TFailureCase{"empty_entry_name", [](TZipFile& zip, const TTempDir&) { zip.Add(BytesOf("x"), ""); },
                     [](const TTempDir&) { return std::string("File name must not be empty"); }},
        TFailureCase{"unregistered_method",
                     [](TZipFile& zip, const TTempDir&) { zip.Add(BytesOf("x"), "x.lzma", zcLZMA); },
                     [](const TTempDir&) { return std::string("Support for compression method not registered: LZMA"); }},
        TFailureCase{"entry_name_with_a_colon", [](TZipFile& zip, const TTempDir&) { zip.Add(BytesOf("x"), "dir/a:b"); },
                     [](const TTempDir&) { return std::string("The path format is not supported: \"dir/a:b\""); }},
        TFailureCase{"entry_name_with_a_wildcard",
                     [](TZipFile& zip, const TTempDir&) { zip.Add(BytesOf("x"), "dir\\what?.txt"); },
                     [](const TTempDir&) { return std::string("Invalid characters in path: \"dir\\what?.txt\""); }},
        TFailureCase{"entry_name_not_utf8", [](TZipFile& zip, const TTempDir&) { zip.Add(BytesOf("x"), "bad\xff"); },
                     [](const TTempDir&) {
                         // The name in the message still ends with the raw byte FF, so this
                         // expected text is itself not valid UTF-8.
                         return std::string("No mapping for the Unicode character exists in the target multi-byte code "
                                            "page: \"bad\xff\"");
                     }},
        TFailureCase{"name_longer_than_16_bits",
                     [](TZipFile& zip, const TTempDir&) { zip.Add(BytesOf("x"), std::string(70000, 'n')); },
                     [](const TTempDir&) { return std::string("Invalid argument"); }},
        TFailureCase{"source_shorter_than_announced_deflate",
                     [](TZipFile& zip, const TTempDir&) {
                         // 3 MiB of the announced 4 MiB arrive. Being random they do not shrink,
                         // so a good deal of compressed output exists by the time the source runs
                         // dry and has to be taken back.
                         TShortStream source(RandomBytes(3 * 1024 * 1024, 4), 4 * 1024 * 1024);
                         zip.Add(source, "short.bin");
                     },
                     [](const TTempDir&) { return std::string("Stream read error"); }},
        TFailureCase{"source_shorter_than_announced_stored",
                     [](TZipFile& zip, const TTempDir&) {
                         // Nine bytes are delivered out of 1000 announced, here on the path that
                         // copies data without compressing them.
                         TShortStream source(BytesOf("only this"), 1000);
                         zip.Add(source, "short.txt", zcStored);
                     },
                     [](const TTempDir&) { return std::string("Stream read error"); }},
        TFailureCase{"source_of_4_GiB",
                     [](TZipFile& zip, const TTempDir&) {
                         // 0x100000000 is one more than the largest value of a 32-bit size field.
                         // The refusal has to come from the announced size, since reading this
                         // source throws.
                         THugeStream source(0x100000000LL);
                         zip.Add(source, "huge.iso");
                     },
                     [](const TTempDir&) {
                         return std::string("\"huge.iso\" is 4 GiB or larger; a zip file without ZIP64 cannot hold it");
                     }},
        TFailureCase{"source_of_4_GiB_after_its_position",
                     [](TZipFile& zip, const TTempDir&) {
                         // The whole stream is 4 GiB + 100 bytes long, and 100 of them lie before
                         // the position. What counts is the remainder, which is exactly 4 GiB.
                         THugeStream source(0x100000000LL + 100);
                         source.SetPosition(100);
                         zip.Add(source, "tail.iso", zcStored);
                     },
                     [](const TTempDir&) {
                         return std::string("\"tail.iso\" is 4 GiB or larger; a zip file without ZIP64 cannot hold it");
                     }}),
    [](const auto& info) { return std::string(info.param.Situation); });

TEST(AddEntriesMode, ArchiveMustBeOpenForWriting)
{
    TTempDir dir;
    const std::string path = dir / "read.zip";
    {
        // There is no call to Close: leaving the block destroys the object, which finishes the
        // file so that it can be opened for reading below.
        TZipFile zip;
        zip.Open(path, zmWrite);
        zip.Add(BytesOf("kept"), "kept.txt");
    }
    const TBytes before = testing_support::ReadFileBytes(path);
    TZipFile closed;
    EXPECT_EQ(ErrorOf([&] { closed.Add(BytesOf("x"), "x.txt"); }), "File must be open for writing");
    TMemoryStream data(BytesOf("x"));
    // The header here has no name, yet the error is about the mode, so the mode is checked first.
    EXPECT_EQ(ErrorOf([&] { closed.Add(data, TZipHeader{}); }), "File must be open for writing");
    TZipFile reading;
    reading.Open(path, zmRead);
    EXPECT_EQ(ErrorOf([&] { reading.Add(path, "again.zip"); }), "File must be open for writing");
    reading.Close();
    // Comparing the whole file shows that neither the refused add nor closing a reading archive
    // wrote to it.
    EXPECT_EQ(testing_support::ReadFileBytes(path), before);
}

// The first entry takes 30 + 9 + 1000 = 1039 bytes, leaving 98961 of the 100000 below the limit.
// The 200000 random bytes cannot fit with either method, but the 50000 bytes of "fits.txt" can.
TEST(AddEntriesLimits, AnEntryThatWouldCarryTheArchivePast4GiBIsRefused)
{
    THighOffsetStream archive;
    // The stream is moved to BASE before the archive is opened, so the archive begins at that
    // position and its offsets are large from the first entry on.
    archive.SetPosition(THighOffsetStream::BASE);
    TZipFile zip;
    zip.Open(archive, zmWrite);
    zip.Add(TextLikeBytes(1000), "first.txt", zcStored);
    const std::string tooLarge = "Adding \"big.bin\" would take the zip file past 4 GiB, which it cannot hold without ZIP64";
    EXPECT_EQ(ErrorOf([&] { zip.Add(RandomBytes(200000, 6), "big.bin", zcDeflate); }), tooLarge);
    EXPECT_EQ(ErrorOf([&] { zip.Add(RandomBytes(200000, 6), "big.bin", zcStored); }), tooLarge);
    // The archive must still accept a smaller entry after two refusals, and the sizes below show
    // that it starts right where "first.txt" ended.
    zip.Add(TextLikeBytes(50000), "fits.txt", zcStored);
    zip.Close();

    const TBytes& bytes = archive.Bytes();
    // The small numbers are name lengths: 9 for "first.txt" and 8 for "fits.txt". Each name
    // appears twice, once in the local header and once in the directory.
    const std::size_t firstEntrySize = LOCALHEADER_SIZE + 9 + 1000;
    const std::size_t secondEntrySize = LOCALHEADER_SIZE + 8 + 50000;
    const std::size_t directorySize = 2 * CENTRALHEADER_SIZE + 9 + 8;
    ASSERT_EQ(bytes.size(), firstEntrySize + secondEntrySize + directorySize + ENDOFHEADER_SIZE);
    // The archive has no comment, so the fixed fields of the end record are the last bytes of the
    // file and can be found by counting back from its end.
    TZipEndOfCentralHeader end = DecodeEndOfCentralHeader(bytes.data() + bytes.size() - ENDOFHEADER_FIXED_SIZE);
    EXPECT_EQ(end.CentralDirEntries, 2);
    EXPECT_EQ(end.CentralDirOffset, THighOffsetStream::BASE + firstEntrySize + secondEntrySize);
    EXPECT_EQ(end.CentralDirSize, directorySize);
    TZipHeader second;
    // Skips both entries, then the first directory record with its 9-byte name, and then the 4
    // signature bytes of the second record.
    DecodeCentralHeaderFixed(bytes.data() + firstEntrySize + secondEntrySize + CENTRALHEADER_SIZE + 9 + 4, second);
    // The stored offset is a position in the stream and so includes BASE, unlike an index into
    // bytes.
    EXPECT_EQ(second.LocalHeaderOffset, THighOffsetStream::BASE + firstEntrySize);
    EXPECT_EQ(second.CRC32, Crc32Of(TextLikeBytes(50000)));
}

TEST(AddEntriesDiskFull, FailureIsReportedAndCloseKeepsTheEarlierEntries)
{
    TTempDir dir;
    const std::string volume = dir / "volume";
    std::filesystem::create_directory(volume);
    // The folder must exist before it can serve as mount point. The mount is declared after dir,
    // so it is destroyed before the temporary folder is.
    const platform::fixtures::TSmallVolume mount(volume, "size=256k");
    if (!mount.Mounted())
        GTEST_SKIP() << "needs root and a host that lets it mount a tmpfs";
    // The sources lie outside the small volume, so its 256 KiB are used by the archive alone. The
    // 1 MiB of random data exceeds that whether deflated or stored.
    WriteFileBytes(dir / "small.txt", TextLikeBytes(10000));
    WriteFileBytes(dir / "large.bin", RandomBytes(1024 * 1024, 8));
    const std::string archivePath = volume + "/full.zip";
    {
        TZipFile zip;
        zip.Open(archivePath, zmWrite);
        zip.Add(dir / "small.txt");
        // The second failure happens on an archive that has already been through the first, so
        // recovery has to work more than once.
        for (const TZipCompression method : {zcDeflate, zcStored})
            EXPECT_EQ(ErrorOf([&] { zip.Add(dir / "large.bin", "", method); }), "Stream write error");
        // Closing must succeed although the volume has just been full: the directory still needs
        // room there, which the failed entries must have given back.
        EXPECT_EQ(ErrorOf([&] { zip.Close(); }), "no error");
    }
    const auto entries = EntriesOf(testing_support::ReadFileBytes(archivePath));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Unpacked(entries[0]), TextLikeBytes(10000));
}

// A write the full volume refuses keeps the system's no-space code behind the same texts:
// the file stream's own error, and the engine's error for a write it verifies.
struct TFullVolumeWrite {
    // Name labels the trace and is also the file's name on the volume. Write is a plain function
    // pointer, so its lambdas cannot capture anything.
    const char* Name;
    void (*Write)(platform::TStream& stream, const TBytes& bytes);
    const char* Text;
};

const TFullVolumeWrite FULL_VOLUME_WRITES[] = {
    {"StreamWrite",
     [](platform::TStream& stream, const TBytes& bytes) {
         stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
     },
     "Stream write error"},
    {"VerifiedWrite", [](platform::TStream& stream, const TBytes& bytes) { VerifyWrite(stream, bytes); },
     "Error writing zip file"},
};

TEST(AddEntriesDiskFull, WriteErrorsKeepTheNoSpaceCodeBehindTheirTexts)
{
    TTempDir dir;
    const std::string volume = dir / "volume";
    std::filesystem::create_directory(volume);
    const platform::fixtures::TSmallVolume mount(volume, "size=64k");
    if (!mount.Mounted())
        GTEST_SKIP() << "needs root and a host that lets it mount a tmpfs";
    // 128 KiB are twice what the volume holds, so neither way of writing can succeed.
    const TBytes bytes(128 * 1024, 0x61);
    for (const TFullVolumeWrite& c : FULL_VOLUME_WRITES) {
        SCOPED_TRACE(c.Name);
        const std::string path = volume + "/" + c.Name;
        // This text remains if nothing is thrown, and the comparison after the block then fails
        // with a readable message.
        std::string text = "no error";
        std::optional<platform::TSystemFailure> cause;
        {
            // The inner block closes the file before it is removed; the exception is handled
            // inside it, so cause and text are kept outside.
            platform::TFileStream file(path, platform::TFileOpenMode::fmCreate);
            try {
                c.Write(file, bytes);
            } catch (const platform::EWriteError& error) {
                text = error.what();
                cause = error.Cause();
            } catch (const EZipException& error) {
                text = error.what();
                cause = error.Cause();
                // The engine's exception also carries a message identifier, which is checked apart
                // from the wording.
                EXPECT_EQ(error.Message(), TZipMessage::SZipErrorWrite);
            }
        }
        // Frees the volume for the next case, which would otherwise start on a disk that is
        // already full.
        std::filesystem::remove(path);
        EXPECT_EQ(text, c.Text);
        // Must be the fatal kind of check, because the lines below dereference cause.
        ASSERT_TRUE(cause.has_value());
        // The number for a full disk differs between hosts, so it comes from the fixtures and is
        // not written here.
        EXPECT_EQ(cause->Code, platform::fixtures::HostErrorCodes().NoSpace);
        EXPECT_EQ(cause->Path, path);
    }
}
