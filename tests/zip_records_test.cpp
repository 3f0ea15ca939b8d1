// ZIP records and their small encodings: packed dates, method names, the Unicode path
// extra field and the byte layouts of the three records.
#include "platform/errors.h"
#include "support/raw_archive.h"
#include "zip/format/dos_date_time.h"
#include "zip/format/unicode_path_extra_field.h"
#include "zip/format/zip_records.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace zip;
using platform::TBytes;
using platform::TDateTime;

// The packed value holds the years since 1980 in its top seven bits, then month, day, hour, minute
// and half the seconds. Seven bits reach 1980 + 127 = 2107, so the last second of 1979 and the
// first of 2108 both lie outside and pack to 0.
TEST(DosDateTime, PacksTheEdgesOfItsRange)
{
    struct TCase {
        TDateTime Local;
        std::uint32_t Packed;
    };
    // In 1980 the year part is 0, and month 1 with day 1 gives (1 << 21) | (1 << 16), which is 33u
    // << 16. Seconds are halved downwards and milliseconds dropped: 59.999 packs as 29 and 21 as
    // 10.
    const TCase cases[] = {
        {{1979, 12, 31, 23, 59, 59, 0}, 0},
        {{2108, 1, 1, 0, 0, 0, 0}, 0},
        {{1980, 1, 1, 0, 0, 0, 0}, 33u << 16},
        {{2107, 12, 31, 23, 59, 59, 999}, (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
        {{2026, 12, 15, 9, 30, 21, 0}, (46u << 25) | (12u << 21) | (15u << 16) | (9u << 11) | (30u << 5) | 10u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeToWinFileDate(c.Local), c.Packed) << c.Local.Year;
}

TEST(DosDateTime, UnpacksValidValuesAndRejectsInvalidOnes)
{
    // Seven different nonzero values, so that a rejected decode that still writes a field is
    // caught by the comparison with untouched.
    TDateTime result{1, 2, 3, 4, 5, 6, 7};
    const TDateTime untouched = result;
    // The values fit their bit fields but name no real date or time: six bits allow minute 63,
    // five bits allow hour 31. The 30 February case has year 44, which is 2024, so the day must
    // fail even against a February of 29 days.
    const std::uint32_t invalid[] = {
        0,                                                    // month 0, day 0
        (46u << 25) | (1u << 21) | (1u << 16) | (63u << 5),   // minute 63
        (46u << 25) | (1u << 21) | (1u << 16) | (31u << 11),  // hour 31
        (46u << 25) | (1u << 21) | (1u << 16) | 30u,          // 60 seconds
        (44u << 25) | (2u << 21) | (30u << 16),               // 30 February
        (46u << 25) | (13u << 21) | (1u << 16),               // month 13
    };
    for (const auto packed : invalid) {
        EXPECT_FALSE(WinFileDateToDateTime(packed, result)) << std::hex << packed;
        EXPECT_EQ(result, untouched);
    }
    // Year 44 is the leap year 2024, which makes 29 February valid. The 29 in the seconds field
    // comes back as 58, since an odd second is lost in packing.
    ASSERT_TRUE(WinFileDateToDateTime((44u << 25) | (2u << 21) | (29u << 16) | (23u << 11) | (59u << 5) | 29u, result));
    EXPECT_EQ(result, (TDateTime{2024, 2, 29, 23, 59, 58, 0}));
}

// 136 is 128 + 8 and 225 is 128 + 97, so with bit 7 dropped they get the names of 8 and 97. A
// number without a name, such as 11 or 99, gives "Unknown" instead of an error.
TEST(CompressionNames, UseTheLowSevenBits)
{
    const std::pair<unsigned, const char*> cases[] = {
        {0, "Stored"}, {8, "Deflated"}, {10, "Imploded(TERSE)"}, {11, "Unknown"}, {12, "BZIP2"},
        {97, "WavPack"}, {98, "PPMd version I, Rev 1"}, {136, "Deflated"}, {225, "WavPack"}, {99, "Unknown"},
    };
    for (const auto& [method, name] : cases)
        EXPECT_EQ(TZipCompressionToString(method), name) << method;
}

// Bit 3 is set beforehand and must survive both calls: the setter may change 0x0800 and leave the
// other flags alone.
TEST(ZipHeader, UTF8SupportIsBit11)
{
    TZipHeader header;
    header.Flag = 0x0008;
    header.SetUTF8Support(true);
    EXPECT_EQ(header.Flag, 0x0808);
    EXPECT_TRUE(header.UTF8Support());
    header.SetUTF8Support(false);
    EXPECT_EQ(header.Flag, 0x0008);
}

namespace {

// An Info-ZIP Unicode path block for a raw name and a UTF-8 name.
TBytes UnicodePathBlock(const TBytes& rawName, const std::string& utf8, int sizeAdjust = 0, std::uint32_t crcXor = 0)
{
    // The checksum covers the raw header name, not the UTF-8 one, which ties the block to the name
    // it replaces. A nonzero crcXor gives a block that no longer matches.
    const auto crc = static_cast<std::uint32_t>(::crc32(0, rawName.data(), static_cast<uInt>(rawName.size()))) ^ crcXor;
    // The 5 counts the version byte and the four CRC bytes ahead of the name. sizeAdjust changes
    // this declared size but not the bytes appended, so the two can be made to disagree.
    const int size = static_cast<int>(5 + utf8.size()) + sizeAdjust;
    // Tag, size and CRC go low byte first. "Relatório.txt" takes 14 bytes in UTF-8, so its size is
    // 19, stored as 19, 0.
    TBytes block = {0x75, 0x70, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8), 1,
                    static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                    static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
    for (const char c : utf8)
        block.push_back(static_cast<std::uint8_t>(c));
    return block;
}

// Keeps both length fields equal to their vectors, so the damage in a test lies in the block's own
// bytes. The lengths are 16 bits wide and would wrap above 65535.
TZipHeader HeaderWithExtra(const TBytes& rawName, const TBytes& extra)
{
    TZipHeader header;
    header.FileName = rawName;
    header.FileNameLength = static_cast<std::uint16_t>(rawName.size());
    header.ExtraField = extra;
    header.ExtraFieldLength = static_cast<std::uint16_t>(extra.size());
    return header;
}

// The lone 0xA2 is not valid UTF-8, so these bytes cannot pass for the UTF-8 name the block
// supplies.
const TBytes RAW_NAME = {'R', 'e', 'l', 'a', 't', 0xA2, 'r', 'i', 'o', '.', 't', 'x', 't'};

} // namespace

TEST(UnicodePathExtraField, FindsAValidBlockAfterOtherBlocks)
{
    // Two tag bytes, a size of 5 and five data bytes: the block to be found starts at offset 9.
    TBytes extra = {0x55, 0x54, 0x05, 0x00, 0x01, 0x10, 0x20, 0x30, 0x40}; // an extended-time block first
    const TBytes block = UnicodePathBlock(RAW_NAME, "Relatório.txt");
    extra.insert(extra.end(), block.begin(), block.end());
    std::string name = "stale";
    ASSERT_TRUE(GetUTF8PathFromExtraField(HeaderWithExtra(RAW_NAME, extra), name));
    EXPECT_EQ(name, "Relatório.txt");
}

TEST(UnicodePathExtraField, YieldsNothingWithoutAValidFirstBlock)
{
    const TBytes wrongCrc = UnicodePathBlock(RAW_NAME, "Wrong.txt", 0, 1);
    // The first Unicode path block decides. Its CRC is wrong by one bit, and the matching block
    // behind it must not serve as a fallback.
    TBytes wrongThenRight = wrongCrc;
    const TBytes right = UnicodePathBlock(RAW_NAME, "Relatório.txt");
    wrongThenRight.insert(wrongThenRight.end(), right.begin(), right.end());
    // The tag at offset 2 claims 9 bytes, but three remain after its size field. Read as blocks
    // from offset 0, the first one claims 0x7075 bytes instead. Neither way is there a complete
    // block, and the answer must be false, not an exception.
    const TBytes tagInLastBytes = {0, 0, 0x75, 0x70, 9, 0, 1, 0, 0};
    const std::vector<TBytes> cases = {{}, {0x75}, wrongThenRight, tagInLastBytes, {1, 2, 3, 4}};
    for (const auto& extra : cases) {
        std::string name = "stale";
        EXPECT_FALSE(GetUTF8PathFromExtraField(HeaderWithExtra(RAW_NAME, extra), name));
        EXPECT_EQ(name, "");
    }
}

// The CRC matches in these blocks, so they count as meant for this name; a fault in their size or
// text then raises an error instead of returning false.
TEST(UnicodePathExtraField, FailsOnBadCountsAndMalformedUTF8)
{
    std::string name;
    try {
        // The size is 5 + 0 - 2 = 3, and taking off the five bytes of version and CRC leaves a
        // name length of -2. The subtraction has to be signed for the message to show that number.
        GetUTF8PathFromExtraField(HeaderWithExtra(RAW_NAME, UnicodePathBlock(RAW_NAME, "", -2)), name);
        ADD_FAILURE() << "TSize 3 accepted";
    } catch (const platform::EEncodingError& error) {
        EXPECT_STREQ(error.what(), "Invalid count (-2)");
    }
    // Declares 5 + 3 + 10 = 18 bytes while 8 follow the size field, so the name would run ten
    // bytes past the extra field.
    TBytes pastEnd = UnicodePathBlock(RAW_NAME, "abc", 10);
    EXPECT_THROW(GetUTF8PathFromExtraField(HeaderWithExtra(RAW_NAME, pastEnd), name), platform::EEncodingError);
    // 0xC3 opens a two-byte UTF-8 sequence and nothing follows it. Size and CRC are right, so
    // decoding the text is what fails.
    EXPECT_THROW(GetUTF8PathFromExtraField(HeaderWithExtra(RAW_NAME, UnicodePathBlock(RAW_NAME, "\xC3")), name),
                 platform::EEncodingError);
}

TEST(RecordLayouts, LocalAndCentralHeadersFollowTheirTables)
{
    // The wide values are made of differing bytes, so a wrong byte order shows: 0x0314 must come
    // out as 0x14, 0x03.
    TZipHeader header;
    header.MadeByVersion = 0x0314;
    header.RequiredVersion = 20;
    header.Flag = 0x0800;
    header.CompressionMethod = 8;
    header.ModifiedDateTime = 0x11223344;
    header.CRC32 = 0xAABBCCDD;
    header.CompressedSize = 0x01020304;
    header.UncompressedSize = 0x05060708;
    header.FileName = {'a', '/', 'b'};
    header.FileNameLength = 3;
    header.ExtraField = {9, 9};
    header.ExtraFieldLength = 2;
    header.FileComment = {'c'};
    header.FileCommentLength = 1;
    header.DiskNumberStart = 0x0102;
    header.InternalAttributes = 0x0304;
    header.ExternalAttributes = 0x81A40020;
    header.LocalHeaderOffset = 0x0A0B0C0D;

    const TBytes local = EncodeLocalHeader(header);
    const TBytes expectedLocal = {0x50, 0x4B, 0x03, 0x04, 20, 0, 0x00, 0x08, 8, 0, 0x44, 0x33, 0x22, 0x11,
                                  0xDD, 0xCC, 0xBB, 0xAA, 4, 3, 2, 1, 8, 7, 6, 5, 3, 0, 2, 0, 'a', '/', 'b', 9, 9};
    EXPECT_EQ(local, expectedLocal);
    // The patch is the fixed header without its signature, 30 - 4 = 26 bytes. Written at offset 4
    // of a local header, it leaves the signature, name and extra field as they were.
    EXPECT_EQ(EncodeLocalHeaderPatch(header), TBytes(local.begin() + 4, local.begin() + 30));

    // Every field at its offset, written out by hand: a round trip through the engine's own
    // encoder and decoder would pass with two fields swapped in both.
    const TBytes expectedCentral = {0x50, 0x4B, 0x01, 0x02, 0x14, 0x03, 20, 0, 0x00, 0x08, 8, 0,
                                    0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xBB, 0xAA, 4, 3, 2, 1,
                                    8, 7, 6, 5, 3, 0, 2, 0, 1, 0, 0x02, 0x01, 0x04, 0x03,
                                    0x20, 0x00, 0xA4, 0x81, 0x0D, 0x0C, 0x0B, 0x0A, 'a', '/', 'b', 9, 9, 'c'};
    EXPECT_EQ(EncodeCentralHeader(header), expectedCentral);

    TZipHeader decodedCentral;
    // The decoder starts after the signature and fills the fixed fields, lengths included. The
    // three variable parts are copied over by hand so that the whole records can be compared.
    DecodeCentralHeaderFixed(expectedCentral.data() + 4, decodedCentral);
    decodedCentral.FileName = header.FileName;
    decodedCentral.ExtraField = header.ExtraField;
    decodedCentral.FileComment = header.FileComment;
    EXPECT_EQ(decodedCentral, header);

    // A local header carries no made-by version, comment length, disk number, attributes or
    // offset, so comparing the whole record with header would fail.
    TZipHeader decodedLocal;
    DecodeLocalHeaderFixed(expectedLocal.data() + 4, decodedLocal);
    EXPECT_EQ(decodedLocal.RequiredVersion, 20);
    EXPECT_EQ(decodedLocal.Flag, 0x0800);
    EXPECT_EQ(decodedLocal.CompressionMethod, 8);
    EXPECT_EQ(decodedLocal.ModifiedDateTime, 0x11223344u);
    EXPECT_EQ(decodedLocal.CRC32, 0xAABBCCDDu);
    EXPECT_EQ(decodedLocal.CompressedSize, 0x01020304u);
    EXPECT_EQ(decodedLocal.UncompressedSize, 0x05060708u);
    EXPECT_EQ(decodedLocal.FileNameLength, 3);
    EXPECT_EQ(decodedLocal.ExtraFieldLength, 2);
}

TEST(RecordLayouts, EndRecordFollowsItsTable)
{
    TZipEndOfCentralHeader record;
    record.DiskNumber = 0x0102;
    record.CentralDirStartDisk = 0x0304;
    record.NumEntriesThisDisk = 0x0506;
    record.CentralDirEntries = 0x0708;
    record.CentralDirSize = 0x11223344;
    record.CentralDirOffset = 0x55667788;
    // Must agree with the comment, which is passed to the encoder separately.
    record.CommentLength = 2;
    const TBytes expected = {0x50, 0x4B, 0x05, 0x06, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07,
                             0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 2, 0, 'h', 'i'};
    EXPECT_EQ(EncodeEndOfCentralHeader(record, {'h', 'i'}), expected);

    const TZipEndOfCentralHeader decoded = DecodeEndOfCentralHeader(expected.data() + 4);
    EXPECT_EQ(decoded.DiskNumber, 0x0102);
    EXPECT_EQ(decoded.CentralDirStartDisk, 0x0304);
    EXPECT_EQ(decoded.NumEntriesThisDisk, 0x0506);
    EXPECT_EQ(decoded.CentralDirEntries, 0x0708);
    EXPECT_EQ(decoded.CentralDirSize, 0x11223344u);
    EXPECT_EQ(decoded.CentralDirOffset, 0x55667788u);
    EXPECT_EQ(decoded.CommentLength, 2);
}

TEST(RecordLayouts, Zip64EndRecordAndLocatorFollowTheirTables)
{
    // Bytes 1, 2, 3, ... after each signature, so that every field holds another value.
    const auto counting = [](std::uint32_t signature, std::uint8_t count) {
        TBytes bytes;
        testing_support::Put32(bytes, signature);
        // The nth byte after the signature holds n, so an expected value tells which bytes its
        // field was read from: 0x0A09 is the ninth and tenth, low byte first.
        for (std::uint8_t b = 1; b <= count; ++b)
            bytes.push_back(b);
        return bytes;
    };
    const TBytes record = counting(0x06064B50, 52);
    // The decoder gets a bare pointer without a length, so a record of another size than 4 + 52 =
    // 56 bytes must stop the test here.
    ASSERT_EQ(record.size(), ZIP64ENDOFHEADER_SIZE);
    const TZip64EndOfCentralHeader end = DecodeZip64EndOfCentralHeader(record.data() + 4);
    EXPECT_EQ(end.RecordSize, 0x0807060504030201u);
    EXPECT_EQ(end.MadeByVersion, 0x0A09);
    EXPECT_EQ(end.RequiredVersion, 0x0C0B);
    EXPECT_EQ(end.DiskNumber, 0x100F0E0Du);
    EXPECT_EQ(end.CentralDirStartDisk, 0x14131211u);
    EXPECT_EQ(end.NumEntriesThisDisk, 0x1C1B1A1918171615u);
    EXPECT_EQ(end.CentralDirEntries, 0x24232221201F1E1Du);
    EXPECT_EQ(end.CentralDirSize, 0x2C2B2A2928272625u);
    // The top byte 0x34 is 52, so the last field ends exactly at the record's final byte.
    EXPECT_EQ(end.CentralDirOffset, 0x34333231302F2E2Du);

    const TBytes locatorBytes = counting(0x07064B50, 16);
    ASSERT_EQ(locatorBytes.size(), ZIP64ENDLOCATOR_SIZE);
    const TZip64EndLocator locator = DecodeZip64EndLocator(locatorBytes.data() + 4);
    EXPECT_EQ(locator.Zip64EndDisk, 0x04030201u);
    EXPECT_EQ(locator.Zip64EndOffset, 0x0C0B0A0908070605u);
    EXPECT_EQ(locator.TotalDisks, 0x100F0E0Du);
}

// The test archives' own end records, which the tests change field by field.
TEST(RawArchiveRecords, EndRecordsFollowTheirTables)
{
    const testing_support::TRawEndRecord end{.ThisDiskEntries = 0x0102,
                                             .Entries = 0x0304,
                                             .DirectorySize = 0x05060708,
                                             .DirectoryOffset = 0x090A0B0C,
                                             .Comment = "hi"};
    // Although end sets neither, the disk numbers come out as 0 and the comment length as 2.
    EXPECT_EQ(testing_support::EndRecord(end),
              (TBytes{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0x02, 0x01, 0x04, 0x03, 0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B,
                      0x0A, 0x09, 2, 0, 'h', 'i'}));
    // The record's size field leaves out the signature and itself: 56 - 12 = 44. The counts, size
    // and offset of end are widened to eight bytes. The offset passed in goes to the locator, and
    // 0x1122334455 needs more than 32 bits, so a cut to four bytes would show.
    EXPECT_EQ(testing_support::Zip64EndRecords(end, 0x1122334455),
              (TBytes{0x50, 0x4B, 0x06, 0x06, 44, 0, 0, 0, 0, 0, 0, 0, 45, 0, 45, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0x04, 0x03, 0, 0, 0, 0, 0, 0,
                      0x08, 0x07, 0x06, 0x05, 0, 0, 0, 0, 0x0C, 0x0B, 0x0A, 0x09, 0, 0, 0, 0,
                      0x50, 0x4B, 0x06, 0x07, 0, 0, 0, 0, 0x55, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 1, 0, 0, 0}));
}
