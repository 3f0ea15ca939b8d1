#include "zip/format/unicode_path_extra_field.h"

#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/text_format.h"
#include "zip/format/byte_cursor.h"

#include <algorithm>
#include <zlib.h>

namespace zip {

bool GetUTF8PathFromExtraField(const TZipHeader& header, std::string& name)
{
    name.clear();
    // Only bytes that really are in the extra field count, whatever its length field says.
    const std::size_t fieldLength = std::min<std::size_t>(header.ExtraFieldLength, header.ExtraField.size());
    if (fieldLength < 2)
        return false;
    const std::uint8_t* field = header.ExtraField.data();
    // The scan moves one byte at a time; it does not walk the blocks by their sizes.
    for (std::size_t i = 0; i + 2 <= fieldLength; ++i) {
        if (field[i] != 0x75 || field[i + 1] != 0x70)
            continue;
        if (i + 9 > fieldLength)
            return false;
        TByteReader in(field + i + 2, fieldLength - i - 2);
        const int blockSize = in.U16();
        const std::uint32_t nameCrc = TByteReader(field + i + 5, 4).U32();
        const auto rawCrc = static_cast<std::uint32_t>(
            ::crc32(0, header.FileName.data(), static_cast<uInt>(header.FileName.size())));
        if (rawCrc != nameCrc)
            return false;
        const int count = blockSize - 5;
        if (count < 0 || i + 9 + static_cast<std::size_t>(count) > fieldLength)
            throw platform::EEncodingError(platform::FormatText(platform::SInvalidCount, count));
        const TBytes utf8(field + i + 9, field + i + 9 + count);
        name = platform::TEncoding::UTF8().GetString(utf8);
        return true;
    }
    return false;
}

} // namespace zip
