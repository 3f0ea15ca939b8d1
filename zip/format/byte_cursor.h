// Little-endian readers and writers over byte buffers, so that every record layout
// reads like its table.
#pragma once

#include "platform/stream.h"

#include <cstddef>
#include <cstdint>

namespace zip {

using platform::TBytes;

// Reads fixed-size fields from a buffer. A field that runs past the end reads as 0 and
// clears Ok() for good, so a record read from a short buffer is checked once, at its end.
class TByteReader {
public:
    TByteReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

    std::uint16_t U16()
    {
        const std::uint16_t value = static_cast<std::uint16_t>(At(0) | (At(1) << 8));
        FOffset += 2;
        return value;
    }
    std::uint32_t U32()
    {
        const std::uint32_t value = static_cast<std::uint32_t>(At(0)) | (static_cast<std::uint32_t>(At(1)) << 8) |
                                    (static_cast<std::uint32_t>(At(2)) << 16) |
                                    (static_cast<std::uint32_t>(At(3)) << 24);
        FOffset += 4;
        return value;
    }
    std::uint64_t U64()
    {
        const std::uint64_t low = U32();
        return low | (static_cast<std::uint64_t>(U32()) << 32);
    }
    std::size_t Offset() const { return FOffset; }
    // True while every field read so far lay wholly within the buffer.
    bool Ok() const { return FOffset <= FSize; }

private:
    std::uint32_t At(std::size_t i) const { return FOffset + i < FSize ? FData[FOffset + i] : 0; }

    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FOffset = 0;
};

// Appends fields to a byte buffer.
class TByteWriter {
public:
    void U16(std::uint16_t value)
    {
        FBytes.push_back(static_cast<std::uint8_t>(value));
        FBytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void U32(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            FBytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    void Bytes(const TBytes& bytes) { FBytes.insert(FBytes.end(), bytes.begin(), bytes.end()); }

    const TBytes& Result() const { return FBytes; }

private:
    TBytes FBytes;
};

} // namespace zip
