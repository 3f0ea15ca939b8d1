// The block walk, written from RFC 1951. Section numbers below are the RFC's.
//
// A Deflate stream is read from the lowest bit of each byte up. Header fields and extra bits
// are numbers stored lowest bit first; Huffman codes are stored highest bit first (3.1.1), so
// a code of n bits sits in the next n stream bits reversed. The walk keeps the next stream
// bits in a 64-bit word, lowest bit next, and looks codes up by their reversed form.
#include "zip/codecs/deflate_block_locator.h"

#include "zip/codecs/zlib_errors.h"

#include <zlib.h>

#include <array>
#include <bit>
#include <cstring>

namespace zip {

namespace {

[[noreturn]] void Corrupt()
{
    throw EZCompressionError(ZLibErrorText(Z_DATA_ERROR));
}

constexpr unsigned MAX_CODE_BITS = 15;           // 3.2.7: code lengths run 0 to 15
constexpr unsigned LITERAL_LENGTH_SYMBOLS = 288; // 3.2.6: 286 and 287 are never valid
constexpr unsigned DISTANCE_SYMBOLS = 32;        // 30 and 31 are never valid
constexpr unsigned MAX_DYNAMIC_LITERAL_LENGTHS = 286;
constexpr unsigned MAX_DYNAMIC_DISTANCES = 30;
constexpr unsigned CODE_LENGTH_SYMBOLS = 19;
constexpr unsigned END_OF_BLOCK = 256;
constexpr std::uint64_t WINDOW = 32768; // no distance reaches further back (3.2.5)

// What one symbol of an alphabet means for the walk, packed in 32 bits so that a table
// lookup gives all of it:
//   bits 0-4   the bits the symbol takes: its code and the extra bits after it; 0 in a
//              table slot means "not resolved by the table"
//   bits 5-8   the code's length
//   bits 9-12  extra bits that follow the code (3.2.5)
//   bits 13-14 the kind below
//   bit 15     set where the fast walk must stop and leave the symbol to the careful one:
//              an end of block, a symbol no stream may hold, a slot the table leaves
//              unresolved
//   bits 16-31 the base value of a length or distance (3.2.5)
// Past the first 32 KiB of output no distance can reach before the stream's start, and the
// walk needs only the first field.
enum TSymbolKind : std::uint32_t { skLiteral = 0, skLengthOrDistance = 1, skEndOfBlock = 2, skInvalid = 3 };
constexpr std::uint32_t SPECIAL = 1u << 15;
constexpr std::uint32_t UNRESOLVED = SPECIAL;
constexpr std::uint32_t Entry(TSymbolKind kind, unsigned extraBits, unsigned base)
{
    const std::uint32_t special = kind == skEndOfBlock || kind == skInvalid ? SPECIAL : 0;
    return extraBits | (extraBits << 9) | (static_cast<std::uint32_t>(kind) << 13) | special | (base << 16);
}
// All ones for a length, which a distance follows; zero for a literal.
constexpr std::uint32_t LengthMask(std::uint32_t entry) { return 0u - ((entry >> 13) & 1); }
// A symbol's entry once its code's length is known.
constexpr std::uint32_t WithCodeBits(std::uint32_t entry, unsigned codeBits)
{
    return (entry + codeBits) | (codeBits << 5);
}
constexpr unsigned TotalBits(std::uint32_t entry) { return entry & 31; }
constexpr unsigned CodeBits(std::uint32_t entry) { return (entry >> 5) & 15; }
constexpr unsigned ExtraBits(std::uint32_t entry) { return (entry >> 9) & 15; }
constexpr TSymbolKind Kind(std::uint32_t entry) { return static_cast<TSymbolKind>((entry >> 13) & 3); }
constexpr unsigned Base(std::uint32_t entry) { return entry >> 16; }
// The value of a length or distance: its base plus the extra bits after its code.
constexpr unsigned Value(std::uint32_t entry, std::uint64_t bits)
{
    return Base(entry) + static_cast<unsigned>((bits >> CodeBits(entry)) & ((1u << ExtraBits(entry)) - 1));
}

// 3.2.5: literal/length symbols. 257-264 are lengths 3-10; from 265 on, each group of four
// adds one extra bit, the group's first base being 4 << extra, plus 3; 285 is 258.
constexpr std::uint32_t LiteralLengthEntry(unsigned symbol)
{
    if (symbol < END_OF_BLOCK)
        return Entry(skLiteral, 0, 0);
    if (symbol == END_OF_BLOCK)
        return Entry(skEndOfBlock, 0, 0);
    if (symbol <= 264)
        return Entry(skLengthOrDistance, 0, symbol - 254);
    if (symbol <= 284) {
        const unsigned extra = (symbol - 261) / 4;
        return Entry(skLengthOrDistance, extra, ((4 + ((symbol - 265) & 3)) << extra) + 3);
    }
    if (symbol == 285)
        return Entry(skLengthOrDistance, 0, 258);
    return Entry(skInvalid, 0, 0);
}

// 3.2.5: distances. 0-3 are distances 1-4; from 4 on, each pair adds one extra bit, the
// pair's bases being 2 << extra and 3 << extra, plus 1.
constexpr std::uint32_t DistanceEntry(unsigned symbol)
{
    if (symbol < 4)
        return Entry(skLengthOrDistance, 0, symbol + 1);
    if (symbol < MAX_DYNAMIC_DISTANCES) {
        const unsigned extra = symbol / 2 - 1;
        return Entry(skLengthOrDistance, extra, ((2 + (symbol & 1)) << extra) + 1);
    }
    return Entry(skInvalid, 0, 0);
}

constexpr std::uint32_t CodeLengthEntry(unsigned symbol)
{
    return Entry(skLiteral, 0, symbol);
}

// The next bits of the stream. Past the last byte it reads zeros, and counts them, so that
// a stream cut short is caught by its position instead of by reading beyond the buffer.
class TBitReader {
public:
    TBitReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

    // At least 56 bits in Bits() afterwards: enough for a length and distance with their
    // extra bits (15 + 5 + 15 + 13 = 48), or any header field.
    void Refill()
    {
        if (FSize - FNext >= 8) {
            // Loads eight bytes, keeps the whole ones that fit above the held bits. Bits above
            // FCount may already hold part of the next byte: ORing the same byte there again
            // changes nothing.
            std::uint64_t word;
            std::memcpy(&word, FData + FNext, sizeof word);
            if constexpr (std::endian::native == std::endian::big)
                word = LittleEndian(word);
            FBits |= word << FCount;
            FNext += (63 - FCount) >> 3;
            FCount |= 56;
            return;
        }
        RefillNearEnd();
    }

    std::uint64_t Bits() const { return FBits; }
    void Drop(unsigned count)
    {
        FBits >>= count;
        FCount -= count;
    }

    // Bits taken so far.
    std::uint64_t Position() const { return (static_cast<std::uint64_t>(FNext) + FZerosPast) * 8 - FCount; }
    // Raises when more bits were taken than the stream holds.
    void CheckInside() const
    {
        if (Position() > static_cast<std::uint64_t>(FSize) * 8)
            Corrupt();
    }

    // 3.2.4: a stored block's lengths start at the next byte boundary.
    void DropToByte() { Drop(FCount & 7); }

    // Moves on count bytes from a byte boundary, as a stored block's data.
    void SkipBytes(std::uint64_t count)
    {
        CheckInside();
        const std::uint64_t byte = Position() / 8;
        if (count > FSize - byte)
            Corrupt();
        FNext = static_cast<std::size_t>(byte + count);
        FZerosPast = 0;
        FBits = 0;
        FCount = 0;
    }

private:
    // The stream's bytes are little-endian words: on a big-endian host a loaded word is turned.
    static std::uint64_t LittleEndian(std::uint64_t word)
    {
        std::uint64_t swapped = 0;
        for (unsigned i = 0; i < 8; ++i, word >>= 8)
            swapped = (swapped << 8) | (word & 0xFF);
        return swapped;
    }

    void RefillNearEnd()
    {
        CheckInside();
        while (FCount <= 56) {
            std::uint64_t byte = 0;
            if (FNext < FSize)
                byte = FData[FNext++];
            else
                ++FZerosPast;
            FBits |= byte << FCount;
            FCount += 8;
        }
    }

    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FNext = 0;       // the next byte to load
    std::uint64_t FZerosPast = 0; // zero bytes read past the end
    std::uint64_t FBits = 0;
    unsigned FCount = 0; // bits of FBits that are the stream's
};

// A canonical Huffman code (3.2.2) for lookup. Codes up to TableBits long are found in one
// lookup of the next TableBits stream bits; longer ones, and bit strings that are no code of
// an incomplete set, by walking the code lengths one bit at a time.
template <unsigned TableBits, unsigned Symbols>
class THuffmanCode {
public:
    // lengths[0..count): each symbol's code length, 0 for none; symbols from count on have
    // none. meaning gives a symbol's entry. incompleteAllowed: a set that is not complete is
    // accepted when it is one code of one bit (3.2.7 allows it for distances; inflaters
    // allow it for literal/lengths too), or no code at all, which the walk refuses once a
    // code is read; otherwise only complete sets are.
    void Build(const std::uint8_t* lengths, unsigned count, std::uint32_t (*meaning)(unsigned), bool incompleteAllowed)
    {
        FCounts.fill(0);
        for (unsigned symbol = 0; symbol < count; ++symbol)
            ++FCounts[lengths[symbol]];
        FCounts[0] = 0;
        // Room left in the code space at each length: negative is over-subscribed, positive
        // at the end is incomplete.
        int left = 1;
        unsigned codes = 0;
        for (unsigned bits = 1; bits <= MAX_CODE_BITS; ++bits) {
            left = left * 2 - FCounts[bits];
            if (left < 0)
                Corrupt();
            codes += FCounts[bits];
        }
        if (left > 0 && !(incompleteAllowed && (codes == 0 || (codes == 1 && FCounts[1] == 1))))
            Corrupt();

        // Symbols in code order: by length, then by symbol value (3.2.2).
        std::array<unsigned, MAX_CODE_BITS + 2> offsets{};
        for (unsigned bits = 1; bits <= MAX_CODE_BITS; ++bits)
            offsets[bits + 1] = offsets[bits] + FCounts[bits];
        for (unsigned symbol = 0; symbol < count; ++symbol)
            if (lengths[symbol] != 0)
                FSorted[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);

        // UNRESOLVED everywhere leaves a lookup to the slow walk; each code of up to
        // TableBits bits then fills every slot whose low bits are its reversed code.
        FTable.fill(UNRESOLVED);
        unsigned code = 0;
        unsigned index = 0;
        for (unsigned bits = 1; bits <= TableBits; ++bits) {
            for (unsigned n = 0; n < FCounts[bits]; ++n, ++code, ++index) {
                const std::uint32_t entry = WithCodeBits(meaning(FSorted[index]), bits);
                for (unsigned slot = Reverse(code, bits); slot < (1u << TableBits); slot += 1u << bits)
                    FTable[slot] = entry;
            }
            code <<= 1;
        }
        FMeaning = meaning;
    }

    // The entry of the code at the low end of bits, which must hold at least 15 stream bits.
    std::uint32_t Decode(std::uint64_t bits) const
    {
        const std::uint32_t entry = Lookup(bits);
        return entry != UNRESOLVED ? entry : DecodeLong(bits);
    }
    // The table's slot alone: UNRESOLVED for a code longer than TableBits.
    std::uint32_t Lookup(std::uint64_t bits) const { return FTable[bits & ((1u << TableBits) - 1)]; }

private:
    static unsigned Reverse(unsigned code, unsigned bits)
    {
        unsigned reversed = 0;
        for (unsigned i = 0; i < bits; ++i, code >>= 1)
            reversed = (reversed << 1) | (code & 1);
        return reversed;
    }

    // Reads the code one bit at a time, highest bit first. At each length the codes of that
    // length are the consecutive values from first on; a value below first + count is one
    // of them, and its rank among them picks the symbol.
    std::uint32_t DecodeLong(std::uint64_t bits) const
    {
        int code = 0;
        int first = 0;
        int index = 0;
        for (unsigned length = 1; length <= MAX_CODE_BITS; ++length) {
            code |= static_cast<int>((bits >> (length - 1)) & 1);
            const int count = FCounts[length];
            if (code - first < count)
                return WithCodeBits(FMeaning(FSorted[static_cast<std::size_t>(index + code - first)]), length);
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        Corrupt(); // a bit string that no code of an incomplete set starts
    }

    std::array<std::uint32_t, 1u << TableBits> FTable{};
    std::array<std::uint16_t, MAX_CODE_BITS + 1> FCounts{};
    std::array<std::uint16_t, Symbols> FSorted{};
    std::uint32_t (*FMeaning)(unsigned) = nullptr;
};

// Ten bits cover most literal/length codes of real data, eight most distance codes; the
// tables stay small enough to rebuild for every block.
using TLiteralLengthCode = THuffmanCode<10, LITERAL_LENGTH_SYMBOLS>;
using TDistanceCode = THuffmanCode<8, DISTANCE_SYMBOLS>;
using TCodeLengthCode = THuffmanCode<7, CODE_LENGTH_SYMBOLS>;

std::uint32_t LiteralLengthMeaning(unsigned symbol) { return LiteralLengthEntry(symbol); }
std::uint32_t DistanceMeaning(unsigned symbol) { return DistanceEntry(symbol); }
std::uint32_t CodeLengthMeaning(unsigned symbol) { return CodeLengthEntry(symbol); }

// 3.2.6: the fixed codes.
struct TFixedCodes {
    TFixedCodes()
    {
        std::array<std::uint8_t, LITERAL_LENGTH_SYMBOLS> lengths{};
        for (unsigned symbol = 0; symbol < LITERAL_LENGTH_SYMBOLS; ++symbol)
            lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
        LiteralLength.Build(lengths.data(), LITERAL_LENGTH_SYMBOLS, LiteralLengthMeaning, false);
        std::array<std::uint8_t, DISTANCE_SYMBOLS> distances;
        distances.fill(5);
        Distance.Build(distances.data(), DISTANCE_SYMBOLS, DistanceMeaning, false);
    }
    TLiteralLengthCode LiteralLength;
    TDistanceCode Distance;
};

class TBlockWalker {
public:
    TBlockWalker(const std::uint8_t* data, std::size_t size) : FBits(data, size) {}

    TFinalBlockBits Walk()
    {
        static const TFixedCodes fixed;
        for (;;) {
            FBits.Refill();
            TFinalBlockBits bits;
            bits.Start = FBits.Position();
            // 3.2.3: BFINAL, then BTYPE.
            const bool final = (FBits.Bits() & 1) != 0;
            const auto type = static_cast<unsigned>((FBits.Bits() >> 1) & 3);
            FBits.Drop(3);
            switch (type) {
            case 0:
                WalkStored();
                break;
            case 1:
                WalkCodes(fixed.LiteralLength, fixed.Distance);
                break;
            case 2:
                ReadDynamicCodes();
                WalkCodes(FLiteralLength, FDistance);
                break;
            default:
                Corrupt();
            }
            FBits.CheckInside();
            if (final) {
                bits.End = FBits.Position();
                return bits;
            }
        }
    }

private:
    unsigned Take(unsigned count)
    {
        const auto value = static_cast<unsigned>(FBits.Bits() & ((1u << count) - 1));
        FBits.Drop(count);
        return value;
    }

    // 3.2.4: to the byte boundary, LEN and its complement NLEN, then LEN bytes.
    void WalkStored()
    {
        FBits.DropToByte();
        FBits.Refill();
        const unsigned length = Take(16);
        const unsigned complement = Take(16);
        if ((length ^ 0xFFFFu) != complement)
            Corrupt();
        FBits.SkipBytes(length);
        FOutput += length;
    }

    // 3.2.7: the code lengths of both codes, themselves Huffman-coded.
    void ReadDynamicCodes()
    {
        static constexpr std::uint8_t ORDER[CODE_LENGTH_SYMBOLS] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
        FBits.Refill();
        const unsigned literalLengths = Take(5) + 257;
        const unsigned distances = Take(5) + 1;
        const unsigned codeLengthCount = Take(4) + 4;
        if (literalLengths > MAX_DYNAMIC_LITERAL_LENGTHS || distances > MAX_DYNAMIC_DISTANCES)
            Corrupt();
        std::array<std::uint8_t, CODE_LENGTH_SYMBOLS> codeLengthLengths{};
        for (unsigned i = 0; i < codeLengthCount; ++i) {
            FBits.Refill();
            codeLengthLengths[ORDER[i]] = static_cast<std::uint8_t>(Take(3));
        }
        FCodeLengths.Build(codeLengthLengths.data(), CODE_LENGTH_SYMBOLS, CodeLengthMeaning, false);

        // One run of lengths for both codes: a repeat may cross from one into the other.
        std::array<std::uint8_t, MAX_DYNAMIC_LITERAL_LENGTHS + MAX_DYNAMIC_DISTANCES> lengths{};
        const unsigned total = literalLengths + distances;
        unsigned filled = 0;
        while (filled < total) {
            FBits.Refill();
            const std::uint32_t entry = FCodeLengths.Decode(FBits.Bits());
            FBits.Drop(TotalBits(entry));
            const unsigned symbol = Base(entry);
            if (symbol < 16) {
                lengths[filled++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t value = 0;
            unsigned repeat = 0;
            if (symbol == 16) {
                if (filled == 0)
                    Corrupt(); // nothing to repeat
                value = lengths[filled - 1];
                repeat = 3 + Take(2);
            } else if (symbol == 17) {
                repeat = 3 + Take(3);
            } else {
                repeat = 11 + Take(7);
            }
            if (repeat > total - filled)
                Corrupt();
            for (unsigned i = 0; i < repeat; ++i)
                lengths[filled++] = value;
        }
        if (lengths[END_OF_BLOCK] == 0)
            Corrupt(); // a block that could never end
        FLiteralLength.Build(lengths.data(), literalLengths, LiteralLengthMeaning, true);
        FDistance.Build(lengths.data() + literalLengths, distances, DistanceMeaning, true);
    }

    // 3.2.5: literals, and lengths each followed by a distance, up to the end-of-block code.
    // Nothing is written; the output's size is counted only as far as a distance could
    // reach before the stream's start.
    // The reader and the count live in locals here, so that they stay in registers: the
    // compiler cannot tell that loading stream bytes leaves this object's fields alone.
    template <typename TLiterals, typename TDistances>
    void WalkCodes(const TLiterals& literalLengths, const TDistances& distances)
    {
        TBitReader reader = FBits;
        std::uint64_t output = FOutput;
        for (;;) {
            if (output >= WINDOW)
                WalkFast(reader, literalLengths, distances);
            // One symbol the careful way: within the first 32 KiB, and wherever the fast
            // walk stopped.
            reader.Refill();
            const std::uint64_t bits = reader.Bits();
            const std::uint32_t symbol = literalLengths.Decode(bits);
            const TSymbolKind kind = Kind(symbol);
            if (kind == skLiteral) {
                reader.Drop(TotalBits(symbol));
                ++output;
                continue;
            }
            if (kind == skLengthOrDistance) {
                const std::uint64_t distanceBits = bits >> TotalBits(symbol);
                const std::uint32_t distance = distances.Decode(distanceBits);
                if (Kind(distance) == skInvalid)
                    Corrupt();
                reader.Drop(TotalBits(symbol) + TotalBits(distance));
                if (output < WINDOW) {
                    if (Value(distance, distanceBits) > output)
                        Corrupt(); // before the first byte
                    output += Value(symbol, bits);
                }
                continue;
            }
            if (kind == skInvalid)
                Corrupt();
            reader.Drop(TotalBits(symbol));
            break; // the end of the block
        }
        FBits = reader;
        FOutput = output;
    }

    // Past the first 32 KiB: literals, and lengths with their distances, without a branch
    // between the two (which one comes next is as good as random), up to the first symbol
    // whose entry is SPECIAL, which is left unread. A distance is looked up after every
    // symbol and counted only after a length.
    template <typename TLiterals, typename TDistances>
    static void WalkFast(TBitReader& reader, const TLiterals& literalLengths, const TDistances& distances)
    {
        for (;;) {
            reader.Refill();
            const std::uint64_t bits = reader.Bits();
            const std::uint32_t symbol = literalLengths.Lookup(bits);
            const std::uint32_t distance = distances.Lookup(bits >> TotalBits(symbol));
            const std::uint32_t length = LengthMask(symbol);
            if (((symbol | (distance & length)) & SPECIAL) != 0)
                return;
            reader.Drop(TotalBits(symbol) + (TotalBits(distance) & length));
        }
    }

    TBitReader FBits;
    std::uint64_t FOutput = 0; // bytes the stream holds so far, counted up to 32 KiB
    TCodeLengthCode FCodeLengths;
    TLiteralLengthCode FLiteralLength;
    TDistanceCode FDistance;
};

} // namespace

TFinalBlockBits LocateFinalBlock(const std::uint8_t* data, std::size_t size)
{
    TBlockWalker walker(data, size);
    return walker.Walk();
}

} // namespace zip
