// Hostile and damaged archives: names that try to leave the destination, characters a
// path may not hold, symbolic links on the way out, data that does not match its
// directory entry, and targets that cannot be replaced. Each fails with a clear error,
// writes nothing outside the destination, and never leaves a half-written file or a
// temporary file behind.
#include "platform/errors.h"
#include "platform/host_fixtures.h"
#include "platform/paths.h"
#include "platform/system_error_text.h"
#include "platform/text_format.h"
#include "support/file_tree.h"
#include "support/extraction_fixture.h"
#include "support/raw_archive.h"
#include "support/test_support.h"
#include "zip/archive/checked_copy.h"
#include "zip/format/zip_exception.h"
#include "zip/archive/zip_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using namespace testing_support;
using platform::fixtures::THostErrorCodes;
namespace fs = std::filesystem;

using HostileArchive = ExtractionTest;

// ---- names that would leave the destination ------------------------------------------

class OutsideName : public HostileArchive, public ::testing::WithParamInterface<std::string> {};

TEST_P(OutsideName, IsRefusedAndNothingIsCreatedAnywhere)
{
    // Two folder levels below the temporary root, so that a name climbing one step, such as
    // "../evil.txt", would land in "inner", where the comparison of the whole tree below still
    // sees it.
    const std::string destination = FTemp / "inner/dest";
    const std::string name = GetParam();
    // Written before the snapshot, so that archive.zip is in both listings and a difference can
    // come from extraction alone. Neither "inner" nor "dest" exists yet, so creating the
    // destination itself would also count as a difference.
    WriteArchive({StoredEntry(name, "evil")});
    const auto before = ReadTree(FTemp.Path());

    EXPECT_EQ(ErrorOf([&] {
                  zip::TZipFile archive;
                  archive.Open(FTemp / "archive.zip", zip::zmRead);
                  archive.ExtractAll(destination);
              }),
              OutsideFolderMessage(name));
    EXPECT_EQ(TreeNames(ReadTree(FTemp.Path())), TreeNames(before));
    // These two paths lie outside the temporary tree, so the comparison above cannot notice them.
    // They are where the rooted names would land if their leading separator were honoured;
    // "/Windows" covers a backslash name turned into a slash path.
    EXPECT_FALSE(fs::exists("/etc/evil"));
    EXPECT_FALSE(fs::exists("/Windows"));
}

// "sub/../../evil" enters sub, returns to the destination and then goes one step above it. ".",
// "sub/.." and "" do not escape, but they resolve to the destination itself and leave no name for
// an entry, and they are refused with the same message.
INSTANTIATE_TEST_SUITE_P(Names, OutsideName,
                         ::testing::Values("../evil.txt", "..\\evil.txt", "/etc/evil", "\\Windows\\evil.txt",
                                           "C:\\evil.txt", "c:/evil.txt", "C:", "sub/../../evil",
                                           "sub\\..\\..\\evil", "./../evil.txt", "sub/../../evil/", "../",
                                           "//server/share/evil.txt", ".", "sub/..", ""));

// A ':' anywhere but in a drive at the start ("C:/", "C:"): a stream on Windows, a name no
// Windows file has; refused on every host so that archives stay portable, and said to be
// such a name, not an escape.
class NameWithColon : public HostileArchive, public ::testing::WithParamInterface<std::string> {};

TEST_P(NameWithColon, IsRefusedAsANameWindowsCannotHoldAndNothingIsCreated)
{
    const std::string destination = FTemp / "dest";
    const std::string name = GetParam();
    EXPECT_EQ(ErrorOf([&] { ExtractAll({StoredEntry("first.txt", "1"), StoredEntry(name, "stream")}, destination); }),
              "The entry \"" + name + "\" has a name that Windows cannot hold: a file name may not contain ':'");
    // The entry before it is written; nothing of the refused one is, not even its folder.
    EXPECT_EQ(TreeNames(ReadTree(FTemp.Path())), (std::vector<std::string>{"archive.zip", "dest/", "dest/first.txt"}));
}

// "C:evil" belongs here, while "C:\evil.txt" and a bare "C:" are in the list of outside names: a
// drive needs a separator or the end of the name after its colon. "sub\C:evil.txt" has the letter
// and colon, but not at the start, and "ab:c.txt" has two letters before the colon.
INSTANTIATE_TEST_SUITE_P(Names, NameWithColon,
                         ::testing::Values("leia-me.txt:stream", "a.txt:hidden", "a:b.txt", "C:evil", "ab:c.txt",
                                           "sub/x:y/a.txt",
                                           "sub\\C:evil.txt", "1:a.txt", ":a.txt", "a.txt:", "nome::$DATA"));

TEST_F(HostileArchive, AbsoluteNameIntoAnotherTemporaryFolderIsRefused)
{
    // A folder that really exists, so an absolute name that was honoured would leave its file here
    // and the emptiness check at the end would find it.
    const TTempDir elsewhere;
    const std::string name = elsewhere / "evil.txt";
    EXPECT_EQ(ErrorOf([&] { ExtractAll({StoredEntry(name, "evil")}, FTemp / "dest"); }), OutsideFolderMessage(name));
    EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
}

TEST_F(HostileArchive, ExtractAllStopsAtTheRefusedEntryAndKeepsTheEarlierOnes)
{
    const std::string destination = FTemp / "dest";
    // Entries are handled in archive order, so the refusal in the middle splits them: first.txt is
    // already on disk and after.txt is not reached. The folder "a" must be missing too, although
    // the refused name passes through it.
    EXPECT_EQ(ErrorOf([&] {
                  ExtractAll({StoredEntry("first.txt", "1"), StoredEntry("a/../../evil.txt", "evil"),
                              StoredEntry("after.txt", "2")},
                             destination);
              }),
              OutsideFolderMessage("a/../../evil.txt"));
    EXPECT_EQ(TreeNames(ReadTree(destination)), std::vector<std::string>{"first.txt"});
    // The place the refused name leads to: "a/../../evil.txt" enters a, returns to dest and ends
    // one level above it.
    EXPECT_FALSE(fs::exists(FTemp / "evil.txt"));
}

TEST_F(HostileArchive, DotSegmentsThatStayInsideAreResolved)
{
    const std::string destination = FTemp / "dest";
    // The first name resolves to a/c.txt, the second, with backslashes as separators, to d.txt.
    ExtractAll({StoredEntry("a/./b/../c.txt", "c"), StoredEntry("a\\..\\d.txt", "d")}, destination);
    EXPECT_EQ(ReadFileText(destination + "/a/c.txt"), "c");
    EXPECT_EQ(ReadFileText(destination + "/d.txt"), "d");
    // The segments are resolved in the name before folders are made, so a "b" that is entered and
    // left again leaves no empty folder.
    EXPECT_FALSE(fs::exists(destination + "/a/b"));
}

// ---- characters a path may not hold ----------------------------------------------------

class InvalidCharacterName : public HostileArchive, public ::testing::WithParamInterface<std::string> {};

TEST_P(InvalidCharacterName, FailsAndCreatesNothing)
{
    const std::string destination = FTemp / "dest";
    EXPECT_EQ(ErrorOf([&] { ExtractAll({StoredEntry(GetParam(), "x")}, destination); }),
              platform::SInvalidCharsInPath);
    // Not even the destination is created, so the name has to be checked before the first folder
    // is made.
    EXPECT_FALSE(fs::exists(destination));
}

// The explicit length 8 keeps the NUL inside the string: n, u, l, NUL and ".txt". Without it the
// literal would end at "nul", which is a different case. In the last value the bad character is in
// the folder part, not in the file name.
INSTANTIATE_TEST_SUITE_P(Names, InvalidCharacterName,
                         ::testing::Values("a<b.txt", "a>b.txt", "a|b.txt", "quote\".txt", "tab\there.txt",
                                           "new\nline.txt", std::string("nul\0.txt", 8), "dir\x1F/x.txt"));

// Here the entry name is harmless and the destination holds the bad character; the error is the
// same as for a bad entry name.
TEST_F(HostileArchive, DestinationWithInvalidCharactersFails)
{
    const std::string destination = FTemp / "bad|dest";
    EXPECT_EQ(ErrorOf([&] { ExtractAll({StoredEntry("a.txt", "x")}, destination); }), platform::SInvalidCharsInPath);
    EXPECT_FALSE(fs::exists(destination));
}

TEST_F(HostileArchive, PathOfPathMaxOrMoreIsTooLong)
{
    std::string name;
    // The name grows by 11 characters a turn: 381 turns give 4191, still below 4200, so one more
    // gives 4202, and "x.txt" makes it 4207. That is beyond the 4096 of PATH_MAX on Linux before
    // the destination is even added. Each folder name has just 10 characters, so the total length
    // is what fails, not a single component.
    while (name.size() < 4200)
        name += "abcdefghij/";
    name += "x.txt";
    const std::string destination = FTemp / "dest";
    EXPECT_EQ(ErrorOf([&] { ExtractAll({StoredEntry(name, "x")}, destination); }), platform::SPathTooLong);
    EXPECT_FALSE(fs::exists(destination));
}

// ---- data that does not match its directory entry ----------------------------------------

struct TDamageCase {
    const char* Name;
    // A function rather than a finished entry, so the archive data is built when a test asks for
    // it and each test gets a fresh copy.
    std::function<TRawEntry()> Entry;
    // The full error text, expected alike from extracting over an existing file, extracting into
    // an empty place and testing without output.
    std::string Message;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TDamageCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Runs through the alphabet again and again: Repeated(28) is "a" to "z" followed by "ab". Text
// this regular compresses well, so large entries still make small archives.
std::string Repeated(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

// Built on first use: the engine's message table is not ready during static initialisation.
const std::vector<TDamageCase>& DamageCases()
{
    const std::string CRC_MESSAGE =
        platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipEntryCrcMismatch), "victim.txt");
    const std::string SIZE_MESSAGE =
        platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipEntrySizeMismatch), "victim.txt");
    const std::string COMPRESSED_SIZE_MESSAGE =
        platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipEntryCompressedSizeMismatch), "victim.txt");
    const std::string ENCRYPTED_MESSAGE =
        platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipEntryEncrypted), "victim.txt");
    // A Deflate entry whose directory gives another compressed size: a fixed one, or the
    // true one plus delta.
    const auto deflateWithCompressedSize = [](std::uint32_t size) {
        // Captures by value, because the returned function runs long after this call and its
        // parameter are gone.
        return [=] {
            TRawEntry e = DeflatedEntry("victim.txt", Repeated(5000));
            // Set after DeflatedEntry has filled in the true size, so the data stays intact and
            // the directory alone is wrong.
            e.CompressedSize = size;
            return e;
        };
    };
    const auto deflateWithCompressedSizeOff = [](std::int64_t delta) {
        return [=] {
            TRawEntry e = DeflatedEntry("victim.txt", Repeated(5000));
            // The signed 64-bit delta makes the sum signed and wide enough for a step down: a true
            // size of 60 with delta -1 gives 59, which then goes back to 32 bits.
            e.CompressedSize = static_cast<std::uint32_t>(e.CompressedSize + delta);
            return e;
        };
    };
    // Filled once, on the first call. The entries copy the message strings above, which are locals
    // of this function, and the returned reference stays valid for the rest of the program.
    static const std::vector<TDamageCase> cases = {
    {"CorruptDeflate",
     [] {
         TRawEntry e = DeflatedEntry("victim.txt", "0123456789");
         e.Data = {0x07, 0x00, 0x00}; // a final block of the reserved type 3
         // Kept equal to the length of the replaced data, so that the broken stream is reported
         // and not a wrong compressed size.
         e.CompressedSize = 3;
         return e;
     },
     "data error"},
    {"StoredCrcMismatch",
     [] {
         TRawEntry e = StoredEntry("victim.txt", "new contents");
         // Flips the lowest bit of the checksum, and the Deflate case below flips the highest, so
         // a comparison that dropped either end of the 32 bits would be caught. Data and sizes
         // stay right.
         e.Crc ^= 1;
         return e;
     },
     CRC_MESSAGE},
    {"DeflateCrcMismatch",
     [] {
         TRawEntry e = DeflatedEntry("victim.txt", Repeated(200000));
         e.Crc ^= 0x80000000;
         return e;
     },
     CRC_MESSAGE},
    {"DeflateShorterThanAnnounced",
     [] {
         TRawEntry e = DeflatedEntry("victim.txt", "short");
         // The stream ends after 5 of the 100 announced bytes. Running out of data is a read
         // error, while data beyond the announced size is a size mismatch.
         e.UncompressedSize = 100;
         return e;
     },
     platform::SReadError},
    {"StoredDataRunsPastTheEndOfTheArchive",
     [] {
         TRawEntry e = StoredEntry("victim.txt", "0123456789");
         // Both sizes are raised together: a stored entry whose sizes differ would be refused as a
         // size mismatch before the missing data mattered.
         e.CompressedSize = e.UncompressedSize = 100000;
         return e;
     },
     platform::SReadError},
    {"DeflateLongerThanAnnounced",
     [] {
         TRawEntry e = DeflatedEntry("victim.txt", Repeated(100000));
         // One byte less than the stream yields, so stopping quietly at the announced size is not
         // enough; the surplus byte has to be noticed.
         e.UncompressedSize = 99999;
         return e;
     },
     SIZE_MESSAGE},
    {"StoredSizesDisagree",
     [] {
         TRawEntry e = StoredEntry("victim.txt", "0123456789");
         // Stored data is not compressed, so both sizes must agree; here the compressed size stays
         // 10 against 5.
         e.UncompressedSize = 5;
         return e;
     },
     SIZE_MESSAGE},
    {"DeflateCompressedSizeZero", deflateWithCompressedSize(0), COMPRESSED_SIZE_MESSAGE},
    {"DeflateCompressedSizeThree", deflateWithCompressedSize(3), COMPRESSED_SIZE_MESSAGE},
    {"DeflateCompressedSizeOneShort", deflateWithCompressedSizeOff(-1), COMPRESSED_SIZE_MESSAGE},
    {"DeflateCompressedSizeOneLong", deflateWithCompressedSizeOff(1), COMPRESSED_SIZE_MESSAGE},
    {"DeflateCompressedSizeBillion", deflateWithCompressedSize(1000000000), COMPRESSED_SIZE_MESSAGE},
    {"EncryptedStored",
     [] {
         TRawEntry e = StoredEntry("victim.txt", "new contents");
         // Bit 0 of the flags marks an encrypted entry in the ZIP format. The data itself is
         // plain, so the refusal must come from the flag.
         e.Flag = 0x0001;
         return e;
     },
     ENCRYPTED_MESSAGE},
    {"EncryptedDeflate",
     [] {
         TRawEntry e = DeflatedEntry("victim.txt", "new contents");
         e.Flag = 0x0001;
         return e;
     },
     ENCRYPTED_MESSAGE},
    {"BadLocalSignature",
     [] {
         TRawEntry e = StoredEntry("victim.txt", "new contents");
         // One bit away from the valid local header signature 0x04034B50.
         e.LocalSignature = 0x04034B51;
         return e;
     },
     "Invalid Zip Local Header signature"},
    {"MethodWithoutCodec",
     [] {
         TRawEntry e = StoredEntry("victim.txt", "new contents");
         // The sizes and checksum still fit the data, which leaves the missing codec as the one
         // thing that can fail.
         e.Method = 14; // LZMA
         return e;
     },
     "Item not found"},
    };
    return cases;
}

class DamagedEntry : public HostileArchive, public ::testing::WithParamInterface<TDamageCase> {};

TEST_P(DamagedEntry, FailsAndLeavesTheExistingTargetAndNoTemporaryFile)
{
    const std::string destination = FTemp / "dest";
    fs::create_directories(destination);
    // An earlier file of the same name: a failed extraction must leave its contents alone, so the
    // target may not be opened for writing before the new data has passed its checks.
    WriteFileText(destination + "/victim.txt", "original");

    EXPECT_EQ(ErrorOf([&] { ExtractAll({GetParam().Entry()}, destination); }), GetParam().Message);
    EXPECT_EQ(ReadFileText(destination + "/victim.txt"), "original");
    EXPECT_EQ(PartFilesBelow(destination), std::vector<std::string>{});
    // Lists the whole folder as well, so a leftover that PartFilesBelow does not recognise by its
    // name is still found.
    EXPECT_EQ(TreeNames(ReadTree(destination)), std::vector<std::string>{"victim.txt"});
}

// The same faults without an earlier file, where a partly written victim.txt would show up as a
// new name.
TEST_P(DamagedEntry, FailsWithoutLeavingANewFile)
{
    const std::string destination = FTemp / "dest";
    EXPECT_EQ(ErrorOf([&] { ExtractAll({GetParam().Entry()}, destination); }), GetParam().Message);
    EXPECT_EQ(TreeNames(ReadTree(destination)), std::vector<std::string>{});
}

TEST_P(DamagedEntry, TestingTheEntryFindsTheSameFault)
{
    zip::TZipFile archive;
    archive.Open(WriteArchive({GetParam().Entry()}), zip::zmRead);
    // Opening the entry and copying it share one ErrorOf, because a fault may be reported at
    // either step and the message must be the same as in extraction.
    EXPECT_EQ(ErrorOf([&] {
                  zip::TZipHeader local;
                  const auto data = archive.Read(0, local);
                  // The null output means that the data is read and checked without being written
                  // anywhere. The sizes and checksum to check against come from the directory
                  // record, FileInfo(0).
                  zip::CopyCheckedEntryData(*data, nullptr, archive.FileInfo(0), "victim.txt");
              }),
              GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedEntry, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HostileArchive, CorruptDeflateInsideAToolMadeArchiveIsADataError)
{
    // The Deflate entry of the Info-ZIP fixture with its first data byte turned into a
    // block of the reserved type.
    platform::TBytes bytes = ReadFileBytes(FixturePath("infozip.zip"));
    zip::TZipHeader entry;
    {
        zip::TZipFile archive;
        archive.Open(FixturePath("infozip.zip"), zip::zmRead);
        entry = archive.FileInfo(archive.IndexOf("docs/readme.txt"));
    }
    const std::size_t local = entry.LocalHeaderOffset;
    // A local header has 30 fixed bytes, with the name length at offset 26 and the extra field
    // length at 28, both low byte first. For "docs/readme.txt" the two bytes are 15 and 0, giving
    // 15.
    const std::size_t nameLength = bytes[local + 26] | (bytes[local + 27] << 8);
    // Taken from the local header and not from the directory record, since the two may carry extra
    // fields of different length.
    const std::size_t extraLength = bytes[local + 28] | (bytes[local + 29] << 8);
    // The data starts after the fixed part, the name and the extra field. Overwriting one byte in
    // place keeps the file's length, so the offsets in the directory stay valid.
    bytes[local + 30 + nameLength + extraLength] = 0x07;
    const std::string damaged = FTemp / "damaged.zip";
    WriteFileBytes(damaged, bytes);

    zip::TZipFile archive;
    archive.Open(damaged, zip::zmRead);
    EXPECT_EQ(ErrorOf([&] { archive.ExtractAll(FTemp / "dest"); }), "data error");
    EXPECT_FALSE(fs::exists(FTemp / "dest/docs/readme.txt"));
    EXPECT_EQ(PartFilesBelow(FTemp / "dest"), std::vector<std::string>{});
}

// ---- entries whose bytes overlap (zip bombs) ------------------------------------------

struct TOverlapCase {
    const char* Name;
    // The entries after a harmless first one, whose local record is given.
    std::function<std::vector<TRawEntry>(const platform::TBytes& firstRecord)> Entries;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TOverlapCase& c, std::ostream* os)
{
    *os << c.Name;
}

const TOverlapCase OVERLAP_CASES[] = {
    // Two directory records pointing at one local header: one kernel, unpacked twice.
    {"Overlapped",
     [](const platform::TBytes& firstRecord) {
         const TRawEntry kernel = DeflatedEntry("bomb-a.txt", Repeated(200000));
         TRawEntry again = kernel;
         again.Name = "bomb-b.txt";
         // Makes the second directory record point at the kernel's local header, which directly
         // follows the first record. If that record is 40 bytes long, the offset is 40.
         again.CentralOffset = static_cast<std::uint32_t>(firstRecord.size());
         return std::vector<TRawEntry>{kernel, again};
     }},
    // An entry whose stored data quotes the next entry's local header and data.
    {"QuotedOverlap",
     [](const platform::TBytes& firstRecord) {
         TRawEntry inner = DeflatedEntry("bomb-b.txt", Repeated(200000));
         // The quoted record is ordinary content for the outer entry, whose own sizes and checksum
         // are therefore correct. Nothing but the overlap gives the archive away.
         const TRawEntry outer = StoredEntry("bomb-a.txt", LocalRecord(inner));
         // Points into the outer entry's data, past its 30 header bytes and its name: with a first
         // record of 40 bytes that is 40 + 30 + 10 = 80. It is set last because it needs the outer
         // entry, which in turn is built from the inner one.
         inner.CentralOffset = static_cast<std::uint32_t>(firstRecord.size() + 30 + outer.Name.size());
         return std::vector<TRawEntry>{outer, inner};
     }},
};

class OverlappingEntries : public HostileArchive, public ::testing::WithParamInterface<TOverlapCase> {};

TEST_P(OverlappingEntries, AreRefusedBeforeAnyByteOfThemIsWritten)
{
    const TRawEntry first = StoredEntry("first.txt", "1");
    std::vector<TRawEntry> entries = GetParam().Entries(LocalRecord(first));
    // The offsets in the cases were worked out for an archive that begins with this entry, so it
    // has to go to the front.
    entries.insert(entries.begin(), first);
    // The message names the entry being read first and the one it collides with second. Extraction
    // meets bomb-a.txt first, so the order here is a, then b.
    const std::string message = platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipEntryOverlaps),
                                                     "bomb-a.txt", "bomb-b.txt");
    const std::string destination = FTemp / "dest";

    EXPECT_EQ(ErrorOf([&] { ExtractAll(entries, destination); }), message);
    // The first entry shares no bytes with the others and is extracted as usual before the
    // refusal.
    EXPECT_EQ(TreeNames(ReadTree(destination)), std::vector<std::string>{"first.txt"});

    zip::TZipFile archive;
    archive.Open(FTemp / "archive.zip", zip::zmRead);
    zip::TZipHeader local;
    // Index 2 is bomb-b.txt, so the two names change places. The archive is newly opened, which
    // shows that the check does not depend on having read bomb-a.txt before.
    EXPECT_EQ(ErrorOf([&] { archive.Read(2, local); }),
              platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipEntryOverlaps), "bomb-b.txt",
                                   "bomb-a.txt"));
}

INSTANTIATE_TEST_SUITE_P(Bombs, OverlappingEntries, ::testing::ValuesIn(OVERLAP_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- folders that cannot be made -------------------------------------------------------

struct TFolderCase {
    const char* Name;
    const char* EntryName;
    const char* FileInTheWay; // below the destination; "" for the destination itself
    const char* Folder;       // the folder named in the error, below the destination
    // A pointer to a member instead of a number, because system error codes differ between hosts.
    // It is applied to the current host's table when the test runs.
    int platform::fixtures::THostErrorCodes::*Cause;
};

// Names the case in test output.
[[maybe_unused]] void PrintTo(const TFolderCase& c, std::ostream* os)
{
    *os << c.Name;
}

// In the third case the error names "docs", the first folder on the way that fails, and not
// "docs/sub", which is not reached. In the last case the destination itself is the file, which has
// a cause of its own.
const TFolderCase FOLDER_CASES[] = {
    {"FolderEntryOverAFile", "docs/", "docs", "docs", &THostErrorCodes::FileOnFolderPath},
    {"FileBelowAFile", "docs/a.txt", "docs", "docs", &THostErrorCodes::FileOnFolderPath},
    {"DeeperBelowAFile", "docs/sub/a.txt", "docs", "docs", &THostErrorCodes::FileOnFolderPath},
    {"DestinationIsAFile", "a.txt", "", "", &THostErrorCodes::FileAsNewFolder},
};

class FolderInTheWay : public HostileArchive, public ::testing::WithParamInterface<TFolderCase> {};

TEST_P(FolderInTheWay, FailsNamingTheEntryAndTheCause)
{
    const TFolderCase& c = GetParam();
    const std::string destination = FTemp / "dest";
    const std::string inTheWay = std::string(c.FileInTheWay).empty() ? destination : HostPath(destination, c.FileInTheWay);
    // Makes just the parent of the blocking file: the destination in most cases, or the existing
    // temporary root when the destination itself is to be a file.
    fs::create_directories(PathOf(inTheWay).parent_path());
    WriteFileText(inTheWay, "a file");
    const std::string folder = std::string(c.Folder).empty() ? destination : HostPath(destination, c.Folder);

    // Caught by hand instead of with ErrorOf, because the fields of the exception are checked as
    // well as its text.
    try {
        ExtractAll({StoredEntry(c.EntryName, "")}, destination);
        // Records the failure without leaving the test, so the check of the blocking file below
        // still runs.
        ADD_FAILURE() << "no error";
    } catch (const zip::EZipException& error) {
        EXPECT_EQ(error.what(), platform::FormatText(zip::ZipMessageText(zip::TZipMessage::SZipFolderNotCreated), folder,
                                                     c.EntryName, HostErrorText(c.Cause)));
        // The error says which failure it was and keeps the system's code.
        EXPECT_EQ(error.Message(), zip::TZipMessage::SZipFolderNotCreated);
        // An assertion that ends the test, since the next line reads through the optional and must
        // not do so when it is empty.
        ASSERT_TRUE(error.Cause().has_value());
        EXPECT_EQ(error.Cause()->Code, platform::fixtures::HostErrorCodes().*c.Cause);
    }
    EXPECT_EQ(ReadFileText(inTheWay), "a file");
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderInTheWay, ::testing::ValuesIn(FOLDER_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- targets that cannot be replaced -------------------------------------------------

TEST_F(HostileArchive, ReadOnlyTargetIsRefusedEvenForRootAndStaysUntouched)
{
    // Tests run as root, who may write anything: the refusal must not depend on that.
    const std::string destination = FTemp / "dest";
    const std::string target = HostPath(destination, "victim.txt");
    fs::create_directories(PathOf(destination));
    WriteFileText(target, "original");
    // On POSIX, renaming a new file over an old one asks for rights on the folder, not on the old
    // file, so the mark on the file has to be looked at separately.
    MakeReadOnly(target);

    EXPECT_EQ(ErrorOf([&] { ExtractAll({StoredEntry("victim.txt", "new")}, destination); }),
              platform::FormatText(platform::SFCreateErrorEx, target, HostErrorText(&THostErrorCodes::ReadOnlyFile)));
    EXPECT_EQ(ReadFileText(target), "original");
    EXPECT_EQ(PartFilesBelow(destination), std::vector<std::string>{});
}

TEST_F(HostileArchive, FolderWhereTheFileShouldGoIsRefused)
{
    const std::string destination = FTemp / "dest";
    // The folder in the target's place has a child, so it is not empty, and the last check shows
    // that neither was cleared away to make room.
    fs::create_directories(PathOf(HostPath(destination, "victim.txt/inside")));
    EXPECT_EQ(ErrorOf([&] { ExtractAll({StoredEntry("victim.txt", "new")}, destination); }),
              platform::FormatText(platform::SFCreateErrorEx, HostPath(destination, "victim.txt"),
                                   HostErrorText(&THostErrorCodes::FolderAsFile)));
    EXPECT_TRUE(fs::exists(PathOf(HostPath(destination, "victim.txt/inside"))));
}

TEST_F(HostileArchive, FullDiskFailsWithoutPartialOrTemporaryFile)
{
    const std::string destination = FTemp / "small";
    fs::create_directories(destination);
    // Mounted over the destination before big.bin is written, so both the old file and the new
    // data have to fit into 64 KiB. The archive lies outside the mount and takes none of that
    // space.
    const platform::fixtures::TSmallVolume mount(destination, "size=64k");
    if (!mount.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root and mount rights";
    WriteFileText(HostPath(destination, "big.bin"), "original");

    // 1 << 20 is 1048576 zero bytes, sixteen times the volume. Deflate makes them tiny in the
    // archive, so the lack of space appears while the unpacked data is being written.
    EXPECT_EQ(ErrorOf([&] { ExtractAll({DeflatedEntry("big.bin", platform::TBytes(1 << 20, 0))}, destination); }),
              platform::SWriteError);
    // The old contents survive the failed write, so they may not be given up before the new data
    // is complete.
    EXPECT_EQ(ReadFileText(HostPath(destination, "big.bin")), "original");
    EXPECT_EQ(TreeNames(ReadTree(destination)), std::vector<std::string>{"big.bin"});
}

} // namespace
