// The Info-ZIP Unicode path extra field (tag 0x7075): a UTF-8 name that stands for the
// raw name when the CRC-32 it carries matches the raw name bytes.
#pragma once

#include "zip/format/zip_records.h"

#include <string>

namespace zip {

inline constexpr std::uint16_t EXTRA_TAG_UNICODE_PATH = 0x7075;

// True with name set when header's extra field holds a valid Unicode path. Fails with
// "Invalid count (%d)" when a matching block's size is inconsistent, and with the strict
// UTF-8 error when its name is not well-formed UTF-8.
bool GetUTF8PathFromExtraField(const TZipHeader& header, std::string& name);

} // namespace zip
