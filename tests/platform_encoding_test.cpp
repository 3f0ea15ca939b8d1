// UTF-8 (strict) and code page 437 text encodings.
#include "platform/encoding.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(UTF8Encoding, RoundTripsWellFormedText)
{
    // The text mixes characters of two, three and four UTF-8 bytes (ó, 日, 😀), so more than one
    // sequence length is exercised.
    const std::string text = "Relatório – 日本語 😀";
    EXPECT_EQ(TEncoding::UTF8().GetString(TEncoding::UTF8().GetBytes(text)), text);
}

TEST(UTF8Encoding, RejectsMalformedBytes)
{
    const std::vector<TBytes> malformed = {
        {0x87},                   // lone continuation byte
        {0xC3},                   // truncated sequence
        {0xC0, 0xAF},             // overlong '/'
        {0xE0, 0x80, 0xAF},       // overlong
        {0xED, 0xA0, 0x80},       // surrogate
        {0xF4, 0x90, 0x80, 0x80}, // past U+10FFFF
        {0xFF},
    };
    for (const auto& bytes : malformed) {
        try {
            TEncoding::UTF8().GetString(bytes);
            // The first bytes of the cases all differ, so this one number tells which case was
            // accepted.
            ADD_FAILURE() << "accepted byte " << int(bytes[0]);
        } catch (const EEncodingError& error) {
            // The message is checked as well as the type, which EXPECT_THROW alone would not do.
            EXPECT_STREQ(error.what(),
                         "No mapping for the Unicode character exists in the target multi-byte code page");
        }
    }
}

TEST(CodePage437Encoding, DecodesEveryByte)
{
    const TEncoding& cp437 = TEncoding::CodePage437();
    EXPECT_EQ(cp437.GetString({'R', 0x87, 0x80}), "RçÇ");
    // As UTF-8 these two bytes are one letter, ó; here each byte is a character of its own.
    EXPECT_EQ(cp437.GetString({0xC3, 0xB3}), "├│");
    EXPECT_EQ(cp437.GetString({0xFF}), "\u00A0");
    TBytes all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // Equality holds only if no two bytes decode to the same character, control codes included.
    EXPECT_EQ(cp437.GetBytes(cp437.GetString(all)), all);
}

TEST(CodePage437Encoding, EncodesMissingCharactersAsQuestionMarks)
{
    // ó has the single byte 0xA2, while €, three bytes in UTF-8, gives one question mark, not
    // three.
    EXPECT_EQ(TEncoding::CodePage437().GetBytes("Relatório €"), (TBytes{'R', 'e', 'l', 'a', 't', 0xA2, 'r', 'i', 'o', ' ', '?'}));
}

TEST(CodePage437Encoding, IsOneSharedInstance)
{
    EXPECT_EQ(&TEncoding::CodePage437(), &TEncoding::CodePage437());
}
