// What extraction makes of well-formed entries: folders, names and their encodings, times,
// MS-DOS attributes, replacing existing files, progress, and reading entries as streams.
#include "commands/archive_commands.h"
#include "platform/date_time.h"
#include "platform/errors.h"
#include "platform/memory_stream.h"
#include "platform/paths.h"
#include "platform/system_error_text.h"
#include "platform/text_format.h"
#include "support/file_tree.h"
#include "support/extraction_fixture.h"
#include "support/raw_archive.h"
#include "support/test_support.h"
#include "zip/archive/extract_path.h"
#include "zip/archive/zip_file.h"
#include "zip/codecs/inflate_backends.h"
#include "zip/format/zip_exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Only the permission bits are kept, so callers can test them with octal masks such as 0222.
unsigned ModeOf(const std::string& path)
{
    return static_cast<unsigned>(fs::status(PathOf(path)).permissions() & fs::perms::mask);
}

// The epoch of the file clock is left to the implementation, so the time is converted to the
// system clock, which counts from 1970. Rounding down to whole seconds makes it comparable with
// Unix times.
std::int64_t ModifiedSecondsOf(const std::string& path)
{
    const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(PathOf(path)));
    return std::chrono::floor<std::chrono::seconds>(written).time_since_epoch().count();
}

// The alphabet over and over: index 27 gives 'b'. Such text deflates very well.
std::string Repeated(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

// The caller has to know the size. The string is given its full length first and is then filled in
// place.
std::string ReadAll(platform::TStream& stream, std::int64_t count)
{
    std::string text(static_cast<std::size_t>(count), '\0');
    stream.ReadBuffer(text.data(), count);
    return text;
}

// What the progress event names while entry index is read through as a stream. Reading is
// no extraction: it names no file and no header, so whatever an extraction before it
// left current shows here.
std::vector<std::pair<std::string, zip::TZipHeader>> ReportsWhileReading(zip::TZipFile& archive, int index)
{
    std::vector<std::pair<std::string, zip::TZipHeader>> reports;
    // File name and header are stored as copies, so each report keeps the values it had at the
    // time of the call.
    archive.SetOnProgress([&](zip::TZipFile&, const std::string& fileName, const zip::TZipHeader& header,
                              std::int64_t) { reports.emplace_back(fileName, header); });
    zip::TZipHeader local;
    const auto data = archive.Read(index, local);
    // The stream is read to its end because the reports come while data is being taken from it.
    ReadAll(*data, archive.FileInfo(index).UncompressedSize);
    // The callback refers to the local vector, so it has to be removed before the function
    // returns.
    archive.SetOnProgress(nullptr);
    return reports;
}

// After an extraction, successful or not, no entry is current any more.
void ExpectNoCurrentEntry(zip::TZipFile& archive, int deflatedIndex)
{
    // With no report at all the loop below would check nothing and pass. This is why the index has
    // to name an entry whose reading triggers progress reports.
    const auto reports = ReportsWhileReading(archive, deflatedIndex);
    ASSERT_FALSE(reports.empty());
    for (const auto& [fileName, header] : reports) {
        EXPECT_EQ(fileName, "");
        EXPECT_EQ(header, zip::TZipHeader{});
    }
}

using Extraction = ExtractionIntoDest;

// ---- folders and destinations ----------------------------------------------------------

TEST_F(Extraction, FolderEntryCreatesTheFolderAndTheFileGoesInIt)
{
    // "empty/" has no file inside it, so that folder can only come from its own entry.
    ExtractAll({StoredEntry("docs/", ""), StoredEntry("docs/a.txt", "a"), StoredEntry("empty/", "")});
    EXPECT_EQ(TreeNames(ReadTree(Destination())), (std::vector<std::string>{"docs/", "docs/a.txt", "empty/"}));
    EXPECT_EQ(ReadFileText(Target("docs/a.txt")), "a");
}

TEST_F(Extraction, MissingDestinationIsCreatedWithOrWithoutTrailingSeparator)
{
    // The second name uses a backslash, which has to end up as a folder as well.
    const std::string archive = WriteArchive({StoredEntry("a.txt", "a"), StoredEntry("sub\\b.txt", "b")});
    // Two levels are missing in each case, so creating only the last folder would not be enough.
    for (const std::string& destination : {FTemp / "new/deeper", FTemp / "other/deeper/"}) {
        zip::TZipFile zip;
        zip.Open(archive, zip::zmRead);
        zip.ExtractAll(destination);
        EXPECT_EQ(TreeNames(ReadTree(destination)), (std::vector<std::string>{"a.txt", "sub/", "sub/b.txt"}))
            << destination;
    }
}

TEST_F(Extraction, WithoutSubfoldersOnlyTheFileNamePartIsUsed)
{
    fs::create_directories(Destination());
    zip::TZipFile archive;
    archive.Open(WriteArchive({StoredEntry("docs/", ""), StoredEntry("docs\\sub/a.txt", "a")}), zip::zmRead);
    // With subfolders turned off, a folder entry leaves nothing behind; the tree checked below
    // holds only the file.
    archive.Extract(0, Destination(), false);
    // The name is looked up without regard to case, while the file keeps the spelling stored in
    // the archive.
    archive.Extract("DOCS\\SUB/A.TXT", Destination(), false);
    EXPECT_EQ(TreeNames(ReadTree(Destination())), std::vector<std::string>{"a.txt"});
}

TEST_F(Extraction, EmptyEntriesWithADataDescriptorGiveEmptyFiles)
{
    TRawEntry deflated = DeflatedEntry("deflated.txt", "");
    // Bit 3 of the flags says that the CRC and sizes follow the data in a descriptor. The third
    // entry has content, so the flag is tried on data that is not empty too.
    deflated.Flag = 0x0008;
    TRawEntry stored = StoredEntry("stored.txt", "");
    stored.Flag = 0x0008;
    TRawEntry after = DeflatedEntry("after.txt", "after");
    after.Flag = 0x0008;
    ExtractAll({deflated, stored, after});
    EXPECT_EQ(ReadFileText(Target("deflated.txt")), "");
    EXPECT_EQ(ReadFileText(Target("stored.txt")), "");
    EXPECT_EQ(ReadFileText(Target("after.txt")), "after");
}

// Entries far deeper than the process may have files open: the walk down to them holds
// only a few folders at a time. The folder entry makes every folder on the way, the file
// entry then walks down through them.
class DeepEntry : public Extraction {
protected:
    // The depth is about four times the limit on open files, so keeping one folder open per level
    // would run out long before the bottom.
    static constexpr int DEPTH = 1000;
    static constexpr unsigned OPEN_FILES = 256;

    // The folders are removed from the deepest up, by path: walking the tree would hold
    // a folder open per level.
    void TearDown() override
    {
        // The file goes first, because a folder can only be removed when it is empty. Errors are
        // ignored because a skipped or failed test may have created only part of the path, or
        // nothing.
        std::string folder = Target(DeepFolder());
        std::error_code ignored;
        fs::remove(PathOf(HostPath(folder, "deep.txt")), ignored);
        for (int level = DEPTH; level > 0; --level) {
            fs::remove(PathOf(folder), ignored);
            // Cuts off the last "/d" to move up one level. After the last round the path has come
            // back to the destination folder, which is left in place here.
            folder.resize(folder.size() - 2);
        }
    }

    // The result has 1000 components of one letter, 1999 characters with the separators.
    static std::string DeepFolder()
    {
        std::string name = "d";
        for (int level = 1; level < DEPTH; ++level)
            name += "/d";
        return name;
    }
};

TEST_F(DeepEntry, IsExtractedWithFewFilesOpen)
{
    // The archive is written before the limit is lowered, so the limit weighs only on the
    // unpacking.
    const std::string archive =
        WriteArchive({StoredEntry(DeepFolder() + "/", ""), StoredEntry(DeepFolder() + "/deep.txt", "deep")});
    {
        // The limit object lives only inside this block and is gone again before the extracted
        // file is read.
        const platform::fixtures::TOpenFileLimit limit(OPEN_FILES);
        if (!limit.Lowered())
            GTEST_SKIP() << "the host has no small limit of open files to lower";
        ASSERT_EQ(ErrorOf([&] { commands::UnpackArchive(archive, Destination()); }), "no error");
    }
    EXPECT_EQ(ReadFileText(Target(DeepFolder() + "/deep.txt")), "deep");
}

// ---- names --------------------------------------------------------------------------

struct TNameCase {
    const char* Name;
    // The bytes as stored in the archive, with no encoding implied. The flag and the extra fields
    // decide how they are read.
    std::string RawName;
    std::uint16_t Flag;
    // Local and central extra fields are kept apart because only the local header's Unicode path
    // has a say in the name.
    platform::TBytes LocalExtra;
    platform::TBytes CentralExtra;
    std::string Expected;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TNameCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The bytes C3 B3 are "ó" in UTF-8, but two separate characters, "├" and "│", in code page 437.
// The decoded name therefore shows which encoding was used.
const std::string UTF8_RELATORIO = "Relat\xC3\xB3rio.txt";

// A Unicode path field carries the CRC of the raw name it belongs to. Building it from "other"
// makes that CRC wrong, so the field must be passed over. In the code page 437 case the single
// byte A2 is "ó".
const TNameCase NAME_CASES[] = {
    {"Utf8BytesWithoutBit11AreCodePage437", UTF8_RELATORIO, 0, {}, {}, "Relat├│rio.txt"},
    {"UnicodePathInTheLocalHeaderWins", UTF8_RELATORIO, 0, UnicodePathField(UTF8_RELATORIO, "Relatório.txt"), {},
     "Relatório.txt"},
    {"UnicodePathOnlyInTheDirectoryIsNotUsed", UTF8_RELATORIO, 0, {},
     UnicodePathField(UTF8_RELATORIO, "Relatório.txt"), "Relat├│rio.txt"},
    {"UnicodePathWithAWrongCrcIsNotUsed", UTF8_RELATORIO, 0, UnicodePathField("other", "Relatório.txt"), {},
     "Relat├│rio.txt"},
    {"UnicodePathAfterAnotherBlock", "x.txt", 0,
     [] {
         // An unrelated block comes first: a two-byte identifier, the length 1 in little-endian
         // order, and one byte of data. The search has to step over these five bytes to find the
         // Unicode path.
         platform::TBytes field = {0x55, 0x54, 0x01, 0x00, 0x00};
         const platform::TBytes unicode = UnicodePathField("x.txt", "Ação.txt");
         field.insert(field.end(), unicode.begin(), unicode.end());
         return field;
     }(),
     {}, "Ação.txt"},
    {"Bit11IsUtf8", UTF8_RELATORIO, 0x0800, {}, {}, "Relatório.txt"},
    {"CodePage437Bytes", "Relat\xA2rio.txt", 0, {}, {}, "Relatório.txt"},
    {"BackslashesSeparateFolders", "pasta\\sub\\a.txt", 0, {}, {}, "pasta/sub/a.txt"},
};

class EntryName : public Extraction, public ::testing::WithParamInterface<TNameCase> {};

// Checks two routes to one name: the file that extraction writes and the name ExtractionName gives
// without extracting. If they drift apart, callers who ask for the name beforehand would look for
// the wrong file.
TEST_P(EntryName, DecidesTheFileName)
{
    TRawEntry entry = StoredEntry(GetParam().RawName, "text");
    entry.Flag = GetParam().Flag;
    entry.LocalExtra = GetParam().LocalExtra;
    entry.CentralExtra = GetParam().CentralExtra;
    ExtractAll({entry});
    EXPECT_EQ(ReadFileText(Target(GetParam().Expected)), "text");
    // The name the engine gives for the entry is the one extraction wrote.
    zip::TZipFile archive;
    archive.Open(FTemp / "archive.zip", zip::zmRead);
    // The name is normalized before comparing because the expected values use forward slashes, as
    // in "pasta/sub/a.txt" for a name stored with backslashes.
    EXPECT_EQ(zip::NormalizeEntryName(archive.ExtractionName(0)), GetParam().Expected);
}

TEST_F(Extraction, ExtractionNameReadsLikeAnEntry)
{
    zip::TZipFile archive;
    EXPECT_EQ(ErrorOf([&] { archive.ExtractionName(0); }), "File must be open for reading");
    archive.Open(WriteArchive({StoredEntry("a.txt", "a")}), zip::zmRead);
    // With one entry, index 1 is just past the end. The negative index must give the same error.
    EXPECT_EQ(ErrorOf([&] { archive.ExtractionName(1); }), "The specified file was not found");
    EXPECT_EQ(ErrorOf([&] { archive.ExtractionName(-1); }), "The specified file was not found");
    EXPECT_EQ(archive.ExtractionName(0), "a.txt");
}

INSTANTIATE_TEST_SUITE_P(Names, EntryName, ::testing::ValuesIn(NAME_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Extraction, UnicodePathIsCheckedLikeAnyOtherName)
{
    // The raw name is harmless and only the extra field points outside the destination, so a check
    // on the raw name alone would let it through. The error has to quote the name that was really
    // going to be used.
    TRawEntry entry = StoredEntry("harmless.txt", "evil");
    entry.LocalExtra = UnicodePathField("harmless.txt", "../evil.txt");
    EXPECT_EQ(ErrorOf([&] { ExtractAll({entry}); }),
              platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipEntryOutsideFolder), "../evil.txt"));
    EXPECT_FALSE(fs::exists(FTemp / "evil.txt"));
}

TEST_F(Extraction, MalformedUtf8NameWithBit11Fails)
{
    // The byte FF cannot occur in UTF-8, so a name declared as UTF-8 by bit 11 cannot be decoded.
    // There is no falling back to code page 437.
    TRawEntry entry = StoredEntry("bad\xFF.txt", "x");
    entry.Flag = 0x0800;
    EXPECT_EQ(ErrorOf([&] { ExtractAll({entry}); }), platform::SNoMappingForUnicode);
    // The name is decoded before anything is created, so not even the destination folder appears.
    EXPECT_FALSE(fs::exists(Destination()));
}

// ---- times and attributes --------------------------------------------------------------

TEST_F(Extraction, ValidDateSetsTheModificationTime)
{
    ExtractAll({StoredEntry("dated.txt", "x")});
    // MS-DOS times have no time zone and are taken as local, hence the conversion. They also count
    // in steps of two seconds, so only an even second such as 8 can be matched exactly.
    const auto expected = platform::LocalToUnixTime({2021, 3, 4, 5, 6, 8, 0});
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(ModifiedSecondsOf(Target("dated.txt")), *expected);
}

TEST_F(Extraction, InvalidDateLeavesTheCurrentTime)
{
    TRawEntry zero = StoredEntry("zero.txt", "x");
    // A zero date means month 0 and day 0, neither of which exists.
    zero.DosDateTime = 0;
    TRawEntry month13 = StoredEntry("month13.txt", "x");
    // The year is counted from 1980 in the top seven bits, so 41 is 2021. Then come four bits of
    // month and five of day. Year and day are valid here; only month 13 is wrong.
    month13.DosDateTime = (41u << 25) | (13u << 21) | (4u << 16);
    const std::time_t before = std::time(nullptr);
    ExtractAll({zero, month13});
    const std::time_t after = std::time(nullptr);
    for (const char* name : {"zero.txt", "month13.txt"}) {
        // The file's time must fall between the two clock readings. The extra second on each side
        // allows for file times that are coarser than the clock or rounded.
        EXPECT_GE(ModifiedSecondsOf(Target(name)), before - 1) << name;
        EXPECT_LE(ModifiedSecondsOf(Target(name)), after + 1) << name;
    }
}

struct TAttributeCase {
    const char* Name;
    // The high byte names the host system that made the entry, and it decides how the external
    // attributes are to be read.
    std::uint16_t MadeBy;
    // The low byte holds the MS-DOS attributes. Unix hosts put the file mode in the upper 16 bits.
    std::uint32_t ExternalAttributes;
    bool ReadOnly;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TAttributeCase& c, std::ostream* os)
{
    *os << c.Name;
}

// 0x23 is archive (0x20), hidden (0x02) and read-only (0x01) together; only the last affects the
// permission bits. The Unix case asks for read-only twice, by mode 0444 and by the low byte, and
// the file must stay writable all the same.
const TAttributeCase ATTRIBUTE_CASES[] = {
    {"MsDosReadOnly", MADE_BY_MSDOS, 0x01, true},
    {"MsDosReadOnlyArchiveHidden", MADE_BY_MSDOS, 0x23, true},
    {"MsDosArchive", MADE_BY_MSDOS, 0x20, false},
    {"UnixHostIgnoresTheLowByte", MADE_BY_UNIX, (0100444u << 16) | 0x01, false},
};

class Attributes : public Extraction, public ::testing::WithParamInterface<TAttributeCase> {};

TEST_P(Attributes, AreAppliedOnlyForMsDosEntries)
{
    TRawEntry entry = StoredEntry("file.txt", "x");
    entry.MadeBy = GetParam().MadeBy;
    entry.ExternalAttributes = GetParam().ExternalAttributes;
    ExtractAll({entry});
    const unsigned mode = ModeOf(Target("file.txt"));
    if (GetParam().ReadOnly) {
        // Read-only takes the write bit from owner, group and others alike. In the other branch
        // only the owner's bit is checked, because the rest can depend on the umask.
        EXPECT_EQ(mode & 0222, 0u);
    } else {
        EXPECT_NE(mode & 0200, 0u);
    }
    EXPECT_NE(mode & 0400, 0u);
    EXPECT_EQ(ReadFileText(Target("file.txt")), "x");
}

INSTANTIATE_TEST_SUITE_P(Hosts, Attributes, ::testing::ValuesIn(ATTRIBUTE_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- replacing existing files ----------------------------------------------------------

TEST_F(Extraction, SecondRunReplacesFiles)
{
    const std::vector<TRawEntry> entries = {DeflatedEntry("bin/app", "program"), StoredEntry("notes.txt", "notes")};
    ExtractAll(entries);
    // The new text is longer than the entry, so writing over it without truncating would leave its
    // tail behind and be noticed.
    WriteFileText(Target("notes.txt"), "changed by hand, and longer than before");

    ExtractAll(entries);
    EXPECT_EQ(ReadFileText(Target("notes.txt")), "notes");
    EXPECT_EQ(ReadFileText(Target("bin/app")), "program");
    EXPECT_EQ(TreeNames(ReadTree(Destination())), (std::vector<std::string>{"bin/", "bin/app", "notes.txt"}));
}

TEST_F(Extraction, SecondRunStopsAtTheFileTheFirstLeftReadOnly)
{
    TRawEntry readOnly = StoredEntry("ro.txt", "read-only");
    readOnly.MadeBy = MADE_BY_MSDOS;
    readOnly.ExternalAttributes = 0x01;
    // The read-only file stands between two others to show both sides of the stop: the entry
    // before it is replaced and the one after it is not reached.
    const std::vector<TRawEntry> entries = {StoredEntry("a.txt", "a"), readOnly, StoredEntry("z.txt", "z")};
    ExtractAll(entries);
    WriteFileText(Target("a.txt"), "changed");
    // Removed so that its absence after the second run proves that extraction stopped at the
    // read-only file.
    fs::remove(Target("z.txt"));

    EXPECT_EQ(ErrorOf([&] { ExtractAll(entries); }),
              platform::FormatText(platform::SFCreateErrorEx, Target("ro.txt"), HostErrorText(&platform::fixtures::THostErrorCodes::ReadOnlyFile)));
    EXPECT_EQ(ReadFileText(Target("a.txt")), "a");
    EXPECT_EQ(ReadFileText(Target("ro.txt")), "read-only");
    EXPECT_FALSE(fs::exists(Target("z.txt")));
}

// ---- progress and the current entry ----------------------------------------------------

// A streamed entry is reported after each refill of its input and once more with its size;
// one small enough to be decoded as one buffer, once decoded and once with its size.
TEST_F(Extraction, ProgressReportsRefillsAndTheFinalSizeForTheCurrentEntry)
{
    // Random bytes do not shrink: the first entry's sizes are over the whole-buffer limit.
    const std::size_t streamedSize = static_cast<std::size_t>(zip::WholeBufferInflateLimit() / 2) + 300000;
    const struct {
        std::string Name;
        platform::TBytes Content;
    } cases[] = {{"streamed.bin", RandomBytes(streamedSize, 12345)}, {"whole.bin", RandomBytes(300000, 12346)}};
    for (const auto& c : cases) {
        const std::string& name = c.Name;
        const platform::TBytes& content = c.Content;
        const TRawEntry entry = DeflatedEntry(name, content);
        // Repeats the choice between the two ways of decoding from the entry's real sizes. The sum
        // is made in 64 bits so that two large 32-bit sizes cannot wrap around.
        const bool whole = std::uint64_t{entry.CompressedSize} + entry.UncompressedSize <= zip::WholeBufferInflateLimit();
        zip::TZipFile archive;
        archive.Open(WriteArchive({entry}), zip::zmRead);
        std::vector<std::int64_t> positions;
        archive.SetOnProgress([&](zip::TZipFile&, const std::string& fileName, const zip::TZipHeader& header,
                                  std::int64_t position) {
            EXPECT_EQ(fileName, Target(name));
            // The header gives the name as the raw bytes of the archive, while fileName is the
            // full path of the file being written.
            EXPECT_EQ(header.FileName, BytesOf(name));
            EXPECT_EQ(header.ExternalAttributes, 0u); // a local header has none
            positions.push_back(position);
        });
        archive.ExtractAll(Destination());

        const auto size = static_cast<std::int64_t>(entry.UncompressedSize);
        if (whole)
            EXPECT_EQ(positions, (std::vector<std::int64_t>{0, size})) << name;
        else
            ASSERT_GE(positions.size(), 3u) << name; // several refills, then the final report
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << name;
        // Whichever way the entry was decoded, the last report equals its size, so a progress
        // display always ends complete.
        EXPECT_EQ(positions.back(), size) << name;
        EXPECT_EQ(ReadFileBytes(Target(name)), content) << name;
        // Checks that a successful extraction leaves no file name or header behind for later reads
        // to report.
        ExpectNoCurrentEntry(archive, 0);
    }
}

// A stored entry is copied in blocks, each reported: a large one is followed, and can be
// cancelled, while it is written, not only once it is complete.
TEST_F(Extraction, ProgressReportsTheBlocksOfAStoredEntry)
{
    // Three MiB copied in blocks of at most one MiB make at least three reports, and the final one
    // makes four.
    const platform::TBytes content = RandomBytes(3 << 20, 54321);
    zip::TZipFile archive;
    archive.Open(WriteArchive({StoredEntry("big.bin", content)}), zip::zmRead);
    std::vector<std::int64_t> positions;
    archive.SetOnProgress([&](zip::TZipFile&, const std::string& fileName, const zip::TZipHeader&,
                              std::int64_t position) {
        EXPECT_EQ(fileName, Target("big.bin"));
        positions.push_back(position);
    });
    archive.ExtractAll(Destination());

    ASSERT_GE(positions.size(), 4u); // at least one per MiB copied, then the final report
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // The first report comes after a block has been copied, so it is already above zero, unlike
    // the first report of a deflated entry decoded as one buffer.
    EXPECT_GT(positions.front(), 0);
    EXPECT_EQ(positions.back(), static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(ReadFileBytes(Target("big.bin")), content);
}

TEST_F(Extraction, CurrentEntryIsClearedAfterAFailure)
{
    TRawEntry damaged = StoredEntry("damaged.txt", "data");
    // One changed bit in the stored CRC leaves the archive well formed, so the failure comes only
    // when the entry's data is checked.
    damaged.Crc ^= 1;
    zip::TZipFile archive;
    // The second entry is there to be read after the failure, which also shows that the archive
    // remains usable.
    archive.Open(WriteArchive({damaged, DeflatedEntry("big.bin", RandomBytes(300000, 777))}), zip::zmRead);
    EXPECT_NE(ErrorOf([&] { archive.ExtractAll(Destination()); }), "no error");
    ExpectNoCurrentEntry(archive, 1);
}

// ---- reading entries as streams ---------------------------------------------------------

TEST_F(Extraction, ReadGivesTheDataAndTheLocalHeader)
{
    TRawEntry second = DeflatedEntry("docs/Readme.txt", "deflated text");
    second.MadeBy = MADE_BY_MSDOS;
    // Set in the central directory only. The local header returned by Read has no such field, so
    // it must come back as zero below.
    second.ExternalAttributes = 0x21;
    // A block with an arbitrary identifier and length 0. It has to come back byte for byte in the
    // local header's extra field.
    second.LocalExtra = {0x99, 0x99, 0x00, 0x00};
    zip::TZipFile archive;
    archive.Open(WriteArchive({StoredEntry("first.txt", "stored text"), second}), zip::zmRead);

    zip::TZipHeader local;
    auto data = archive.Read("DOCS/README.TXT", local);
    EXPECT_EQ(ReadAll(*data, 13), "deflated text");
    EXPECT_EQ(local.FileName, BytesOf("docs/Readme.txt"));
    EXPECT_EQ(local.ExtraField, second.LocalExtra);
    EXPECT_EQ(local.CompressionMethod, 8);
    EXPECT_EQ(local.CRC32, second.Crc);
    EXPECT_EQ(local.MadeByVersion, 0);
    EXPECT_EQ(local.ExternalAttributes, 0u);
    // The directory knows where the second entry starts, which cannot be offset 0. The header read
    // from the entry itself has no such field and leaves it at 0.
    EXPECT_NE(archive.FileInfo(1).LocalHeaderOffset, 0u);
    EXPECT_EQ(local.LocalHeaderOffset, 0u);

    // Header and stream variables are used again, so a second read must replace what the first one
    // left in them.
    data = archive.Read(0, local);
    EXPECT_EQ(ReadAll(*data, 11), "stored text");
}

TEST_F(Extraction, ReadNeverReadsPastTheEntrysCompressedData)
{
    // Records the furthest byte any read reached.
    class TWatchedStream : public platform::TMemoryStream {
    public:
        using platform::TMemoryStream::TMemoryStream;
        // The position is taken after the read, so it is the end of the range just read. Keeping
        // the maximum means that a later seek backwards cannot hide an earlier read too far.
        std::int64_t Read(void* buffer, std::int64_t count) override
        {
            const std::int64_t got = platform::TMemoryStream::Read(buffer, count);
            Furthest = std::max(Furthest, Position());
            return got;
        }
        std::int64_t Furthest = 0;
    };
    const platform::TBytes content = RandomBytes(1000, 7);
    const TRawEntry entry = DeflatedEntry("a.bin", content);
    // Declared before the archive, so it outlives the object that reads from it.
    TWatchedStream stream(BuildArchive({entry, StoredEntry("b.txt", "the next entry")}));
    zip::TZipFile archive;
    archive.Open(stream, zip::zmRead);
    zip::TZipHeader local;
    archive.Read(1, local); // the first read also looks at every local header
    stream.Furthest = 0;

    const auto data = archive.Read(0, local);
    EXPECT_EQ(ReadAll(*data, 1000), std::string(content.begin(), content.end()));
    char extra = 0;
    // Asking for one more byte must report the end of the entry without fetching more input. This
    // is where a reader would be tempted to run into the next entry.
    EXPECT_EQ(data->Read(&extra, 1), 0);
    // The fixed part of a local header is 30 bytes and "a.bin" adds 5; there is no extra field.
    // The comparison is for equality, so stopping short of the last compressed byte fails as well.
    const std::int64_t dataEnd = 30 + 5 + entry.CompressedSize; // local header, name, data
    EXPECT_EQ(stream.Furthest, dataEnd);
}

struct TAfterCloseCase {
    const char* Name;
    // The pointer itself is passed by reference, so that a case can destroy the archive and not
    // only call its methods.
    std::function<void(std::unique_ptr<zip::TZipFile>&, const std::string& otherArchive)> End;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TAfterCloseCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Three ways for an archive to go away under a stream that is still open. Opening another file on
// the same object counts too, because the earlier entries are then gone.
const TAfterCloseCase AFTER_CLOSE_CASES[] = {
    {"Close", [](auto& archive, const std::string&) { archive->Close(); }},
    {"OpenAnother", [](auto& archive, const std::string& other) { archive->Open(other, zip::zmRead); }},
    {"Destroy", [](auto& archive, const std::string&) { archive.reset(); }},
};

class ReadStreamAfterClose : public Extraction, public ::testing::WithParamInterface<TAfterCloseCase> {};

TEST_P(ReadStreamAfterClose, FailsClearlyInsteadOfReadingFreedMemory)
{
    const std::string other = FTemp / "other.zip";
    WriteFileBytes(other, BuildArchive({StoredEntry("x.txt", "x")}));
    auto archive = std::make_unique<zip::TZipFile>();
    // The first entry is 100000 bytes and only one is read before the archive ends, so the stream
    // still has data it would otherwise deliver.
    archive->Open(WriteArchive({DeflatedEntry("a.txt", Repeated(100000)), StoredEntry("b.txt", "b")}), zip::zmRead);
    zip::TZipHeader local;
    // Two streams stay open on the same archive, one deflated and one stored, since both kinds
    // must notice the end.
    auto deflated = archive->Read(0, local);
    auto stored = archive->Read(1, local);
    char first = 0;
    ASSERT_EQ(deflated->Read(&first, 1), 1);

    GetParam().End(archive, other);
    const std::string closed = zip::ZipMessageText(zip::TZipMessage::SZipEntryStreamClosed);
    char buffer[16];
    EXPECT_EQ(ErrorOf([&] { deflated->Read(buffer, sizeof buffer); }), closed);
    EXPECT_EQ(ErrorOf([&] { stored->Read(buffer, sizeof buffer); }), closed);
    // Asking for the position fails in the same way as reading.
    EXPECT_EQ(ErrorOf([&] { deflated->Position(); }), closed);
    // The streams are released after the archive has been closed, reused or destroyed, so their
    // destructors must not need it.
    deflated.reset();
    stored.reset();
}

INSTANTIATE_TEST_SUITE_P(Ends, ReadStreamAfterClose, ::testing::ValuesIn(AFTER_CLOSE_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Extraction, ReadAndExtractNeedAnArchiveOpenForReading)
{
    const std::string path = WriteArchive({StoredEntry("a.txt", "a")});
    const std::string noRead = "File must be open for reading";
    zip::TZipHeader local;
    // Never opened, so each call has to be refused before it looks at the index, the name or the
    // destination.
    zip::TZipFile closed;
    EXPECT_EQ(ErrorOf([&] { closed.Read(0, local); }), noRead);
    EXPECT_EQ(ErrorOf([&] { closed.Read("a.txt", local); }), noRead);
    EXPECT_EQ(ErrorOf([&] { closed.Extract(0, Destination()); }), noRead);
    EXPECT_EQ(ErrorOf([&] { closed.ExtractAll(Destination()); }), noRead);

    // An archive opened only for writing counts as not readable.
    zip::TZipFile writing;
    writing.Open(FTemp / "new.zip", zip::zmWrite);
    EXPECT_EQ(ErrorOf([&] { writing.Read(0, local); }), noRead);
    EXPECT_EQ(ErrorOf([&] { writing.ExtractAll(Destination()); }), noRead);

    zip::TZipFile readWrite;
    // Opening for both reading and writing is enough to extract.
    readWrite.Open(path, zip::zmReadWrite);
    readWrite.Extract("a.txt", Destination());
    EXPECT_EQ(ReadFileText(Target("a.txt")), "a");
}

TEST_F(Extraction, UnknownIndexOrNameIsNotFound)
{
    zip::TZipFile archive;
    archive.Open(WriteArchive({StoredEntry("a.txt", "a")}), zip::zmRead);
    zip::TZipHeader local;
    const std::string notFound = "The specified file was not found";
    // With one entry, -1 and 1 are the nearest indexes outside the range on either side, and index
    // and name lookups share one message.
    EXPECT_EQ(ErrorOf([&] { archive.Read(-1, local); }), notFound);
    EXPECT_EQ(ErrorOf([&] { archive.Read(1, local); }), notFound);
    EXPECT_EQ(ErrorOf([&] { archive.Read("b.txt", local); }), notFound);
    EXPECT_EQ(ErrorOf([&] { archive.Extract(1, Destination()); }), notFound);
    EXPECT_EQ(ErrorOf([&] { archive.Extract("b.txt", Destination()); }), notFound);
    // The entry is looked up before any folder is made, so a failed lookup leaves the disk
    // untouched.
    EXPECT_FALSE(fs::exists(Destination()));
}

TEST_F(Extraction, LeavesNoTemporaryFiles)
{
    // A deflated file, a stored file in a subfolder and a folder entry are included, so leftovers
    // are looked for on each of these routes and at each level of the tree.
    ExtractAll({DeflatedEntry("a.txt", "a"), StoredEntry("sub/b.txt", "b"), StoredEntry("sub/c/", "")});
    for (const auto& name : TreeNames(ReadTree(Destination())))
        EXPECT_FALSE(name.ends_with(".part")) << name;
}

} // namespace
