// What tells one file apart from every other, and its size: an install notes it for each
// file it makes or sets aside, and later acts on a file only while it still matches, so
// that a damaged or foreign record cannot lead it to move or remove someone else's file.
#pragma once

#include "platform/file_stream.h"
#include "platform/file_system.h"

#include <cstdint>

namespace platform {

struct TFileMark {
    TFileIdentity Identity;
    std::int64_t Size = 0;
    // How many names lead to the file (hard links); not part of what marks it.
    std::uint64_t Links = 1;

    bool operator==(const TFileMark& other) const { return Identity == other.Identity && Size == other.Size; }
};

// The mark of an open file, read through its handle; a failure raises EStreamError.
TFileMark MarkOf(TFileStream& file);

} // namespace platform
