/*
 * Turns an attribute set into its external attribute bits by looking up each member present.
 */
#include "zip/format/file_attributes.h"

#include <array>

namespace zip {

std::uint32_t FileAttributeBit(TFileAttribute attribute)
{
    // Entries follow the enum's order; the bits skip 0x8 and repeat 0x40, so a shift cannot
    // replace the table.
    static constexpr std::array<std::uint32_t, 15> BITS = {
        0x1, 0x2, 0x4, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x40,
    };
    return BITS[static_cast<std::size_t>(attribute)];
}

std::uint32_t TFileAttributes::ToExternalAttributes() const
{
    std::uint32_t bits = 0;
    for (int member = faReadOnly; member <= faSymLink; ++member)
        if (Contains(static_cast<TFileAttribute>(member)))
            bits |= FileAttributeBit(static_cast<TFileAttribute>(member));
    return bits;
}

} // namespace zip
