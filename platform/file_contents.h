// A file's whole contents, read sequentially to its end.
#pragma once

#include <string>

namespace platform {

// Everything the file delivers until its end, whatever its kind: a regular file, a pipe,
// /dev/stdin or a process substitution (the size of those says nothing, so it is not
// asked). Opening waits for a FIFO's writer. A failure to open raises EFOpenError
// ("Cannot open file "%s". %s", naming the absolute path); a failing read EReadError.
std::string ReadFileToEnd(const std::string& path);

} // namespace platform
