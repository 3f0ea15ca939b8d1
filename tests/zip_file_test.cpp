// The archive object: open modes, the end-record search, the directory, names,
// comments and closing.
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "support/raw_archive.h"
#include "support/test_support.h"
#include "zip/format/zip_exception.h"
#include "zip/archive/zip_file.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zip;
using platform::TBytes;
using platform::TMemoryStream;
using testing_support::BuildArchive;
using testing_support::BuildArchiveParts;
using testing_support::CentralRecord;
using testing_support::EndRecord;
using testing_support::StoredEntry;
using testing_support::TRawArchive;
using testing_support::TTempDir;
using testing_support::Zip64EndRecords;

using testing_support::ErrorOf;

namespace {

// Builds small archives in memory or in a temporary directory, opens them through TZipFile and
// checks what can be read, what is written back on closing and which error text appears. Most
// tests start from a sound archive and change a few bytes or fields, so the expected error belongs
// to that one change. The helpers below join byte strings and make the standard archives; the
// later table of directory cases feeds one parameterised test. A stream that was written is
// rewound before it is opened again, and a failed open is expected to leave the object closed.
const TBytes EMPTY_ARCHIVE = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The first argument is taken by value, so the caller's bytes stay unchanged and one archive can
// be the base of several cases.
TBytes Concat(TBytes a, const TBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Without a comment this is 213 bytes: local entries of 40 and 44 bytes, directory records of 51
// and 56, then a 22-byte end record. The directory therefore starts at 84 and the end record at
// 191. Tests that patch bytes by position depend on this layout.
TBytes TwoEntryArchive(const std::string& comment = "")
{
    return BuildArchive({StoredEntry("a.txt", "alpha"), StoredEntry("docs/b.txt", "beta")}, comment);
}

// Errors from opening or from decoding a name pass through to the caller, which lets a test wrap
// the whole call in ErrorOf.
std::vector<std::string> NamesIn(TBytes bytes)
{
    TMemoryStream stream(std::move(bytes));
    TZipFile zip;
    zip.Open(stream, zmRead);
    return zip.FileNames();
}

} // namespace

TEST(ZipFileOpen, WriteThenCloseGivesTheBareEndRecord)
{
    TTempDir dir;
    const std::string path = dir / "empty.zip";
    // The old text is longer than the 22 bytes written on closing, so leftovers would show in the
    // comparison if write mode kept the old contents.
    testing_support::WriteFileText(path, "previous contents, longer than an end record");
    {
        TZipFile zip;
        zip.Open(path, zmWrite);
        EXPECT_EQ(zip.Mode(), zmWrite);
        zip.Close();
        EXPECT_EQ(zip.Mode(), zmClosed);
    }
    EXPECT_EQ(testing_support::ReadFileBytes(path), EMPTY_ARCHIVE);
}

TEST(ZipFileOpen, ZeroByteFileFailsForReadingButOpensForReadWrite)
{
    TTempDir dir;
    const std::string path = dir / "zero.zip";
    testing_support::WriteFileText(path, "");
    TZipFile zip;
    EXPECT_EQ(ErrorOf([&] { zip.Open(path, zmRead); }), "Stream read error");
    EXPECT_EQ(zip.Mode(), zmClosed);
    // The same object is used again after the failed open, so the failure must leave nothing
    // behind that blocks a second one. Read-write mode takes zero bytes as a new, empty archive,
    // and closing then writes its end record.
    zip.Open(path, zmReadWrite);
    EXPECT_EQ(zip.FileCount(), 0);
    zip.Close();
    EXPECT_EQ(testing_support::ReadFileBytes(path), EMPTY_ARCHIVE);
}

TEST(ZipFileOpen, RejectsModesThatDoNotOpen)
{
    TTempDir dir;
    TZipFile zip;
    TMemoryStream stream;
    EXPECT_EQ(ErrorOf([&] { zip.Open(dir / "x.zip", zmClosed); }), "Invalid argument");
    // The mode has to be refused before the path is touched; otherwise a bad argument would leave
    // an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.zip"));
    EXPECT_EQ(ErrorOf([&] { zip.Open(dir / "x.zip", static_cast<TZipMode>(7)); }), "Invalid argument");
    EXPECT_EQ(ErrorOf([&] { zip.Open(stream, zmClosed); }), "Invalid argument");
}

TEST(ZipFileOpen, MissingFileNamesTheAbsolutePath)
{
    TTempDir dir;
    TZipFile zip;
    EXPECT_EQ(ErrorOf([&] { zip.Open(dir / "none.zip", zmRead); }),
              "Cannot open file \"" + (dir / "none.zip") + "\". " + testing_support::MissingFileText());
}

TEST(ZipFileOpen, ClosedObjectRefusesQueriesButNotIndexOf)
{
    TZipFile zip;
    for (const auto& query : std::vector<std::function<void()>>{
             [&] { zip.FileCount(); }, [&] { zip.FileNames(); }, [&] { zip.FileName(0); },
             [&] { zip.FileInfo(0); }, [&] { zip.FileInfos(); }, [&] { zip.FileComment(0); },
             [&] { zip.Comment(); }})
        EXPECT_EQ(ErrorOf(query), "File must be open");
    // A lookup on a closed object is answered as "not found" instead of being refused like the
    // queries above.
    EXPECT_EQ(zip.IndexOf("a.txt"), -1);
    EXPECT_EQ(ErrorOf([&] { zip.SetComment("x"); }), "File must be open for writing");
    EXPECT_EQ(ErrorOf([&] { zip.SetUTF8Support(false); }), "File must be open for writing");
    // Only switching UTF-8 off is refused here. A new object already decodes with UTF-8, so
    // passing true asks for no change.
    EXPECT_NO_THROW(zip.SetUTF8Support(true));
}

TEST(ZipFileDirectory, LoadsEntriesCommentsAndNames)
{
    auto second = StoredEntry("b.txt", "beta");
    auto first = StoredEntry("a.txt", "alpha");
    first.Comment = "note";
    TMemoryStream stream(BuildArchive({first, second}, "0123456789"));
    TZipFile zip;
    zip.Open(stream, zmRead);
    EXPECT_EQ(zip.Comment(), "0123456789");
    ASSERT_EQ(zip.FileCount(), 2);
    EXPECT_EQ(zip.FileComment(0), "note");
    EXPECT_EQ(zip.FileComment(1), "");
    // The second entry starts after the first one's 30-byte local header, 5-byte name and 5 bytes
    // of data: 30 + 5 + 5 = 40. The comment "note" adds nothing to this, because it is stored in
    // the directory record.
    EXPECT_EQ(zip.FileInfo(1).LocalHeaderOffset, 40u);
    EXPECT_EQ(zip.FileInfos().size(), 2u);
    EXPECT_EQ(ErrorOf([&] { zip.FileName(2); }), "Argument out of range");
    EXPECT_EQ(ErrorOf([&] { zip.FileInfo(-1); }), "Argument out of range");
}

TEST(ZipFileDirectory, DecodesNamesByTheirUTF8Flag)
{
    auto utf8 = StoredEntry("Documents/Relatório.txt", "");
    // Bit 11 of the flags marks the name as UTF-8. The next entry has the same name bytes without
    // the bit, so ó, stored as C3 B3, is read in code page 437 as the two characters ├ and │.
    utf8.Flag = 0x0800;
    auto cp437 = StoredEntry("Documents/Relatório.txt", "");
    auto badUtf8 = StoredEntry("", "");
    badUtf8.Name = "R\x87.txt";
    // Copied before the flag is set, so the two entries share the byte 0x87 but not its meaning: ç
    // in code page 437, and an error in UTF-8, where that byte cannot begin a character.
    auto cedilla = badUtf8;
    badUtf8.Flag = 0x0800;
    EXPECT_EQ(NamesIn(BuildArchive({utf8, cp437, cedilla})),
              (std::vector<std::string>{"Documents/Relatório.txt", "Documents/Relat├│rio.txt", "Rç.txt"}));
    EXPECT_EQ(ErrorOf([&] { NamesIn(BuildArchive({badUtf8})); }),
              "No mapping for the Unicode character exists in the target multi-byte code page");
}

TEST(ZipFileDirectory, IndexOfIgnoresCaseOfAsciiLettersOnly)
{
    auto readme = StoredEntry("README.txt", "r");
    auto report = StoredEntry("RELATÓRIO.TXT", "r");
    // Flagged as UTF-8 so that the stored name really holds Ó. Looking up ó then fails, while a
    // lookup that differs only in the case of "TXT" succeeds.
    report.Flag = 0x0800;
    TMemoryStream stream(BuildArchive({readme, report}));
    TZipFile zip;
    zip.Open(stream, zmRead);
    EXPECT_EQ(zip.IndexOf("readme.TXT"), 0);
    EXPECT_EQ(zip.IndexOf("relatório.txt"), -1);
    EXPECT_EQ(zip.IndexOf("RELATÓRIO.txt"), 1);
    EXPECT_EQ(zip.IndexOf("absent"), -1);
}

TEST(ZipFileComments, CannotChangeInReadModeAndDecodeWithTheUTF8Switch)
{
    // The byte 0x87 is not valid UTF-8, yet opening succeeds: the archive comment is decoded when
    // it is asked for, so the error comes from Comment() and not from Open.
    TMemoryStream stream(TwoEntryArchive("C\x87"));
    TZipFile zip;
    zip.Open(stream, zmRead);
    EXPECT_EQ(ErrorOf([&] { zip.SetComment("new"); }), "File must be open for writing");
    EXPECT_EQ(ErrorOf([&] { zip.Comment(); }),
              "No mapping for the Unicode character exists in the target multi-byte code page");
    EXPECT_EQ(ErrorOf([&] { zip.SetFileComment(0, "x"); }), "File must be open for writing");
}

TEST(ZipFileComments, ReadWriteRewritesDirectoryAndComments)
{
    TMemoryStream stream(TwoEntryArchive("old comment"));
    {
        TZipFile zip;
        zip.Open(stream, zmReadWrite);
        // With UTF-8 off, text is stored in code page 437. There ó is the single byte 0xA2, so
        // "Relatório" takes nine bytes, which is why the check below compares the last nine.
        zip.SetUTF8Support(false);
        zip.SetComment("Relatório");
        zip.SetFileComment(1, "ação");
        zip.Close();
    }
    // The file now ends right after the new, shorter end record.
    const TBytes& bytes = stream.Bytes();
    ASSERT_GE(bytes.size(), 9u);
    EXPECT_EQ(TBytes(bytes.end() - 9, bytes.end()), (TBytes{'R', 'e', 'l', 'a', 't', 0xA2, 'r', 'i', 'o'}));
    // Closing wrote at the end of the stream, so it is rewound before a second object reads it.
    stream.SetPosition(0);
    TZipFile zip;
    zip.Open(stream, zmRead);
    zip.SetEncoding(&platform::TEncoding::CodePage437());
    EXPECT_EQ(zip.FileNames(), (std::vector<std::string>{"a.txt", "docs/b.txt"}));
    EXPECT_EQ(zip.FileComment(1), "aç?o"); // code page 437 has no ã
}

TEST(ZipFileEndRecord, SearchFindsTheRecordInAwkwardPlaces)
{
    struct TCase {
        const char* Name;
        TBytes Archive;
        std::size_t Entries;
    };
    const TBytes plain = TwoEntryArchive();
    // A 1010-byte comment puts the signature among the last bytes of the second window.
    const TBytes longComment = BuildArchive({StoredEntry("big.bin", std::string(4000, 'x'))}, std::string(1010, 'c'));
    // A comment whose length runs past the end of the file: the missing bytes read as 0.
    TBytes cutComment = TwoEntryArchive("abcd");
    // The length field still says 4 while only "ab" remains. The archive must open all the same,
    // with the comment filled up to four bytes.
    cutComment.resize(cutComment.size() - 2);
    // Two end records in the last 1027 bytes: the one nearer the end wins. It describes an
    // empty directory that ends where it begins, as the directory must.
    const TBytes twoRecords =
        Concat(plain, EndRecord({.DirectoryOffset = static_cast<std::uint32_t>(plain.size()), .Comment = ""}));
    // A stale signature whose record would run past the end is passed over.
    const TBytes truncatedTail = Concat(plain, {0x50, 0x4B, 0x05, 0x06, 1, 2, 3});
    std::vector<TCase> cases = {
        {"plain", plain, 2},
        {"long comment", longComment, 1},
        {"cut comment", cutComment, 2},
        {"two records", twoRecords, 0},
        {"truncated tail", truncatedTail, 2},
    };
    // A signature straddling two search windows (window starts at size - 1027 - 1023).
    for (std::size_t padding = 1015; padding <= 1025; ++padding) {
        TBytes archive = TwoEntryArchive(std::string(padding, 'p'));
        cases.push_back({"straddle", archive, 2});
    }
    for (const auto& c : cases) {
        TMemoryStream stream(c.Archive);
        TZipFile zip;
        ASSERT_NO_THROW(zip.Open(stream, zmRead)) << c.Name;
        EXPECT_EQ(zip.FileCount(), static_cast<int>(c.Entries)) << c.Name;
    }
    TMemoryStream cut(cutComment);
    TZipFile zip;
    zip.Open(cut, zmRead);
    // The explicit length keeps the two zero bytes; a plain literal would end at the first of them
    // and compare as "ab".
    EXPECT_EQ(zip.Comment(), std::string("ab\0\0", 4));
}

TEST(ZipFileComments, LongestCommentsAreCutAtACharacterAndOpenAgain)
{
    struct TCase {
        const char* Name;
        std::string Written;
        std::string ReadBack;
    };
    // A comment's length is stored in 16 bits, so 65535 bytes is the most that fits. The cut must
    // not split a character: after 65534 bytes a two-byte é has room for one byte, so the whole é
    // is dropped and 65534 bytes are read back. The four-byte character after 65533 bytes goes the
    // same way.
    const std::string full(65535, 'c');
    const std::string almost(65534, 'c');
    const TCase cases[] = {
        {"exactly the longest", full, full},
        {"one byte too long", full + "d", full},
        {"a two-byte character across the limit", almost + "\xC3\xA9", almost},
        {"a four-byte character across the limit", std::string(65533, 'c') + "\xF0\x9F\x98\x80", std::string(65533, 'c')},
    };
    for (const auto& c : cases) {
        TMemoryStream stream;
        {
            TZipFile zip;
            zip.Open(stream, zmWrite);
            // A file comment belongs to an entry, so one must exist before SetFileComment(0, ...)
            // can be used.
            zip.Add(TBytes{'x'}, "x.txt");
            zip.SetComment(c.Written);
            zip.SetFileComment(0, c.Written);
            zip.Close();
        }
        stream.SetPosition(0);
        TZipFile zip;
        ASSERT_NO_THROW(zip.Open(stream, zmRead)) << c.Name;
        EXPECT_EQ(zip.Comment(), c.ReadBack) << c.Name;
        EXPECT_EQ(zip.FileComment(0), c.ReadBack) << c.Name;
    }
}

TEST(ZipFileEndRecord, DamagedArchivesGiveTheirErrors)
{
    const TBytes good = TwoEntryArchive();
    // An end record can start at most 22 + 65535 = 65557 bytes before the end of the file. With
    // 70000 zeros after it, the real one lies beyond that reach.
    TBytes farEnd = Concat(good, TBytes(70000, 0));
    TBytes noSignature = good;
    // The archive has no comment, so its end record is exactly the last 22 bytes and this is the
    // first byte of the signature.
    noSignature[noSignature.size() - 22] = 'X';
    TBytes badCentral = good;
    // Reads the directory's offset from the end record, low byte first, and spoils the first
    // signature found there. Two of the field's four bytes are enough because the offset is 84.
    badCentral[static_cast<std::size_t>(good[good.size() - 6]) | (static_cast<std::size_t>(good[good.size() - 5]) << 8)] = 'Q';
    TBytes tooManyEntries = good;
    // Both bytes of the total are set, giving 65535 entries where the directory holds two. What
    // follows the second record is the end record, whose signature is not that of a directory
    // header.
    tooManyEntries[good.size() - 12] = 0xFF; // CentralDirEntries
    tooManyEntries[good.size() - 11] = 0xFF;
    TBytes offsetPastEnd = good;
    offsetPastEnd[good.size() - 3] = 0x7F; // CentralDirOffset high byte
    TBytes nameRunsPastEnd = good;
    // Counts back from the end: the end record, two fixed parts of 46 bytes, and the names "a.txt"
    // and "docs/b.txt" with 5 and 10 bytes. That gives 213 - 129 = 84.
    const std::size_t directory = good.size() - 22 - 2 * 46 - 5 - 10;
    // A name of 65535 bytes cannot fit in what is left of the file. The record's signature stays
    // intact, so the failure is one of reading and not of a bad header.
    nameRunsPastEnd[directory + 28] = 0xFF; // FileNameLength of the first record
    nameRunsPastEnd[directory + 29] = 0xFF;
    const std::pair<TBytes, std::string> cases[] = {
        {farEnd, "Error reading zip file"},
        {noSignature, "Error reading zip file"},
        {TBytes{1, 2, 3, 4}, "Error reading zip file"},
        {badCentral, "Invalid Zip Central Header signature"},
        {tooManyEntries, "Invalid Zip Central Header signature"},
        {offsetPastEnd, "Invalid Zip Central Header signature"},
        {nameRunsPastEnd, "Error reading zip file"},
    };
    for (const auto& [bytes, message] : cases) {
        TMemoryStream stream(bytes);
        TZipFile zip;
        EXPECT_EQ(ErrorOf([&] { zip.Open(stream, zmRead); }), message);
        EXPECT_EQ(zip.Mode(), zmClosed);
    }
}

// ---- the directory ends where the end record begins --------------------------------------

namespace {

const std::vector<testing_support::TRawEntry> THREE_ENTRIES = {
    StoredEntry("a.txt", "alpha"), StoredEntry("docs/b.txt", "beta"), StoredEntry("c.txt", "gamma")};

// Bytes before an archive, as a self-extractor's program puts them.
const TBytes PROGRAM_PREFIX = Concat({'M', 'Z'}, TBytes(698, 0x90));

// The three-entry archive with its parts changed by change.
std::function<TBytes()> ThreeEntriesWith(std::function<void(TRawArchive&)> change)
{
    // The copy capture is needed because the returned function is called long after change has
    // gone out of scope. Each call builds a new archive, so an edit made for one run does not
    // reach the next.
    return [=] {
        TRawArchive archive = BuildArchiveParts(THREE_ENTRIES);
        change(archive);
        return archive.Bytes();
    };
}

// ZIP64 end records between the directory and the end record, made from end and placed
// where the directory ends, or at another offset.
void AddZip64Records(TRawArchive& archive, const testing_support::TRawEndRecord& end, std::int64_t misplaced = 0)
{
    // The position comes from archive.End and not from end. A case can therefore put wrong values
    // into the ZIP64 records and still have them placed correctly, which keeps a mismatch apart
    // from a misplaced record.
    archive.BeforeEnd = Zip64EndRecords(end, archive.End.DirectoryOffset + archive.End.DirectorySize + misplaced);
}

// A row with neither Error nor OtherError describes an archive that must open, and Entries is
// compared only then. A row that expects a failure has to fill one of the two, or the test will
// demand a successful open.
struct TDirectoryEndCase {
    const char* Name;
    std::function<TBytes()> Archive;
    // The error opening gives, or none for an archive that opens with Entries entries.
    std::optional<TZipMessage> Error;
    int Entries = 0;
    std::string OtherError = ""; // an error that is not one of the engine's mends
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TDirectoryEndCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Two checks are told apart here. A count or size that disagrees with the records actually read
// gives the count mismatch. When those agree but the directory stops short of the end record, the
// error is that it is not at the end. For the unchanged archive the directory starts at 124, is 51
// + 56 + 51 = 158 bytes long and meets the end record at 282.
const TDirectoryEndCase DIRECTORY_END_CASES[] = {
    // Archives that open.
    {"ThreeEntries", ThreeEntriesWith([](TRawArchive&) {}), {}, 3},
    {"ArchiveComment", ThreeEntriesWith([](TRawArchive& a) { a.End.Comment = "archive comment"; }), {}, 3},
    {"NoEntries", [] { return BuildArchive({}); }, {}, 0},
    {"NoEntriesWithComment", [] { return BuildArchive({}, "comment"); }, {}, 0},
    {"Zip64RecordsRepeatingTheEndRecord", ThreeEntriesWith([](TRawArchive& a) { AddZip64Records(a, a.End); }), {}, 3},
    {"ProgramBeforeAndOffsetsFromTheFileStart",
     [] { return BuildArchiveParts(THREE_ENTRIES, "", PROGRAM_PREFIX).Bytes(); }, {}, 3},
    // Counts and sizes that disagree with the directory.
    {"CountsFewerEntries", ThreeEntriesWith([](TRawArchive& a) { a.End.Entries = a.End.ThisDiskEntries = 2; }),
     TZipMessage::SZipDirectoryCountMismatch},
    {"CountsFewerEntriesAndTheirSize",
     ThreeEntriesWith([](TRawArchive& a) {
         a.End.Entries = a.End.ThisDiskEntries = 2;
         // Takes off the third record's 51 bytes, so count and size agree on two entries. The
         // directory then ends at 231 instead of 282, and only its position gives the change away.
         a.End.DirectorySize -= static_cast<std::uint32_t>(CentralRecord(THREE_ENTRIES[2], 0).size());
     }),
     TZipMessage::SZipDirectoryNotAtEnd},
    {"CountsNoEntries",
     ThreeEntriesWith([](TRawArchive& a) {
         // Both fields must become zero. With the size alone at zero, the three records read would
         // contradict it and the row would give the count mismatch, as DirectorySizeZero does.
         a.End.Entries = a.End.ThisDiskEntries = 0;
         a.End.DirectorySize = 0;
     }),
     TZipMessage::SZipDirectoryNotAtEnd},
    {"TotalCountsFewer", ThreeEntriesWith([](TRawArchive& a) { a.End.Entries = 2; }),
     TZipMessage::SZipDirectoryCountMismatch},
    {"ThisDiskCountsFewer", ThreeEntriesWith([](TRawArchive& a) { a.End.ThisDiskEntries = 2; }),
     TZipMessage::SZipDirectoryCountMismatch},
    {"CountsMoreEntries", ThreeEntriesWith([](TRawArchive& a) { a.End.Entries = a.End.ThisDiskEntries = 4; }), {}, 0,
     "Invalid Zip Central Header signature"},
    {"DirectorySizeOneTooSmall", ThreeEntriesWith([](TRawArchive& a) { --a.End.DirectorySize; }),
     TZipMessage::SZipDirectoryCountMismatch},
    {"DirectorySizeOneTooLarge", ThreeEntriesWith([](TRawArchive& a) { ++a.End.DirectorySize; }),
     TZipMessage::SZipDirectoryCountMismatch},
    {"DirectorySizeZero", ThreeEntriesWith([](TRawArchive& a) { a.End.DirectorySize = 0; }),
     TZipMessage::SZipDirectoryCountMismatch},
    // Bytes between the directory and the end record.
    {"GarbageBeforeTheEndRecord", ThreeEntriesWith([](TRawArchive& a) { a.BeforeEnd = {'j', 'u', 'n', 'k'}; }),
     TZipMessage::SZipDirectoryNotAtEnd},
    {"GarbageCountedInTheDirectorySize",
     ThreeEntriesWith([](TRawArchive& a) {
         a.BeforeEnd = {'j', 'u', 'n', 'k'};
         // The size now claims 162 bytes while the three records fill 158. Because the extra bytes
         // are counted, the size check fails instead of the check on the directory's end.
         a.End.DirectorySize += 4;
     }),
     TZipMessage::SZipDirectoryCountMismatch},
    {"StaleEndRecordBeforeTheEndRecord",
     [] { return Concat(BuildArchive(THREE_ENTRIES), EMPTY_ARCHIVE); }, TZipMessage::SZipDirectoryNotAtEnd},
    {"Zip64RecordsCountingFewer",
     ThreeEntriesWith([](TRawArchive& a) {
         // Changes a copy, so the ordinary end record still counts three and the two kinds of
         // record contradict each other.
         auto fewer = a.End;
         fewer.Entries = fewer.ThisDiskEntries = 2;
         AddZip64Records(a, fewer);
     }),
     TZipMessage::SZipZip64EndMismatch},
    {"Zip64RecordsWithAnotherDirectorySize",
     ThreeEntriesWith([](TRawArchive& a) {
         auto other = a.End;
         ++other.DirectorySize;
         AddZip64Records(a, other);
     }),
     TZipMessage::SZipZip64EndMismatch},
    {"Zip64LocatorPointingElsewhere", ThreeEntriesWith([](TRawArchive& a) { AddZip64Records(a, a.End, 1); }),
     TZipMessage::SZipDirectoryNotAtEnd},
    {"Zip64RecordsFollowedByGarbage",
     ThreeEntriesWith([](TRawArchive& a) {
         AddZip64Records(a, a.End);
         // Must come after AddZip64Records, which assigns BeforeEnd as a whole and would discard a
         // byte added earlier. The extra byte parts the ZIP64 records from the end record.
         a.BeforeEnd.push_back('x');
     }),
     TZipMessage::SZipDirectoryNotAtEnd},
    // Bytes before an archive whose offsets count from its own start are not looked past
    // (as before); an empty archive there no longer passes for an empty directory.
    {"ProgramBeforeAndOffsetsFromTheArchiveStart", [] { return Concat(PROGRAM_PREFIX, BuildArchive(THREE_ENTRIES)); },
     {}, 0, "Invalid Zip Central Header signature"},
    {"ProgramBeforeAnEmptyArchive", [] { return Concat(PROGRAM_PREFIX, EMPTY_ARCHIVE); },
     TZipMessage::SZipDirectoryNotAtEnd},
};

// Holds no state of its own; it gives the test below its parameter, one row of the table per run.
class DirectoryEnd : public ::testing::TestWithParam<TDirectoryEndCase> {};

TEST_P(DirectoryEnd, OpensOnlyWhenTheDirectoryEndsWhereTheEndRecordBegins)
{
    const TDirectoryEndCase& c = GetParam();
    const std::string expected = c.Error ? ZipMessageText(*c.Error) : c.OtherError;
    // Both modes must judge an archive alike, and the bytes are built anew for each, so the
    // read-write pass does not start from a stream the read pass has used.
    for (const TZipMode mode : {zmRead, zmReadWrite}) {
        TMemoryStream stream(c.Archive());
        const TBytes before = stream.Bytes();
        TZipFile zip;
        if (expected.empty()) {
            ASSERT_NO_THROW(zip.Open(stream, mode)) << mode;
            EXPECT_EQ(zip.FileCount(), c.Entries) << mode;
            continue;
        }
        EXPECT_EQ(ErrorOf([&] { zip.Open(stream, mode); }), expected) << mode;
        EXPECT_EQ(zip.Mode(), zmClosed);
        // Closing after a failed open must write nothing. Otherwise read-write mode could put a
        // new directory over an archive it had just refused, which the comparison with the earlier
        // bytes would show.
        zip.Close();
        EXPECT_EQ(stream.Bytes(), before) << mode;
    }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Archives, DirectoryEnd, ::testing::ValuesIn(DIRECTORY_END_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

TEST(ZipFileClose, ReadWriteOnAFileCutsAnOlderLongerDirectory)
{
    TTempDir dir;
    const std::string path = dir / "rw.zip";
    // The 300-byte comment makes the file 513 bytes long. Once the comment is removed, the
    // rewritten archive needs 213, so the last 300 bytes have to be cut off.
    testing_support::WriteFileBytes(path, TwoEntryArchive(std::string(300, 'c')));
    {
        TZipFile zip;
        zip.Open(path, zmReadWrite);
        zip.SetComment("");
        zip.Close();
    }
    const TBytes bytes = testing_support::ReadFileBytes(path);
    // Comparing whole files also shows that the entries and directory records came through the
    // rewrite byte for byte.
    EXPECT_EQ(bytes, TwoEntryArchive());
    EXPECT_EQ(NamesIn(bytes), (std::vector<std::string>{"a.txt", "docs/b.txt"}));
}

TEST(ZipFileClose, ShortWriteIsReportedAndTheObjectStillCloses)
{
    // A stream that refuses writes once it holds a few bytes, like a full disk.
    class TFullStream : public TMemoryStream {
    public:
        std::int64_t Write(const void* buffer, std::int64_t count) override
        {
            // Space ends at byte 10, so the 22-byte end record cannot fit. The lower bound of zero
            // keeps the count from turning negative once the position is past that point.
            const std::int64_t room = std::max<std::int64_t>(0, 10 - Position());
            // Returns the smaller number of bytes without throwing, so the archive object has to
            // compare it with what it asked for to notice the failure.
            return TMemoryStream::Write(buffer, std::min(count, room));
        }
    } full;
    TZipFile zip;
    zip.Open(full, zmWrite);
    EXPECT_EQ(ErrorOf([&] { zip.Close(); }), "Error writing zip file");
    // The error is reported, yet the object still ends up closed, so a failed close does not leave
    // it stuck in write mode.
    EXPECT_EQ(zip.Mode(), zmClosed);
}
