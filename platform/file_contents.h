// A file's whole contents, read sequentially to its end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// Hands consume every block the file delivers, in order, until its end, whatever its
// kind: a regular file, a pipe, /dev/stdin or a process substitution (the size of those
// says nothing, so it is not asked). consume may stop the reading by raising; nothing is
// read after the block that made it stop. Opening waits for a FIFO's writer. A device
// (/dev/zero, /dev/urandom, a disk; on Windows NUL or a port) may never end and is refused
// as packing refuses one, with EFOpenError "Cannot open file "%s". It is a device, not a
// regular file"; a terminal (a console) is read, since its input ends when the operator
// ends it. Another failure to open raises EFOpenError ("Cannot open file "%s". %s",
// naming the absolute path); a failing read EReadError.
using TBlockReader = std::function<void(const char* bytes, std::size_t count)>;
void ReadFileInBlocks(const std::string& path, const TBlockReader& consume);

} // namespace platform
