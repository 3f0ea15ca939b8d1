// Builds small archives byte by byte, so that tests can make exact, odd or broken
// layouts that no ZIP tool would write.
#pragma once

#include "platform/stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct TRawEntry {
    platform::TBytes Name;
    platform::TBytes Data; // stored as is (method 0) unless Method says otherwise
    std::uint16_t Method = 0;
    std::uint16_t Flag = 0;
    std::uint16_t MadeByVersion = 20;
    std::uint32_t ModifiedDateTime = 0x5B8F4E2A; // 2025-12-15 09:49:20
    std::uint32_t ExternalAttributes = 0x20;
    platform::TBytes LocalExtra;
    platform::TBytes CentralExtra;
    platform::TBytes Comment;
    // When set, used in place of the computed values in both headers.
    bool OverrideSizes = false;
    std::uint32_t CRC32 = 0;
    std::uint32_t UncompressedSize = 0;
};

// The archive: local headers with data, central directory, end record with comment.
platform::TBytes BuildArchive(const std::vector<TRawEntry>& entries, const platform::TBytes& comment = {});

// A raw entry whose name is the given text's bytes.
TRawEntry StoredEntry(const std::string& name, const std::string& data);

} // namespace testing_support
