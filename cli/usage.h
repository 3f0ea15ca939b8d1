/*
 * Holds the help text that main prints on stdout when asked for help, and on stderr after the
 * error message for wrong usage.
 */
#pragma once

namespace cli {

// Adjacent literals join into one string, so each line carries its own \n. The argument parsers do
// not read this text: a changed option must be changed here too.
inline constexpr const char* USAGE =
    "Usage:\n"
    "  compactador-cli pack [-0] ARCHIVE [--] FILE... create ARCHIVE and add each FILE (Deflate; -0 stores);\n"
    "                                                 a folder adds its tree, named from the folder's parent\n"
    "  compactador-cli pack [-0] ARCHIVE --from LIST  add the files and folders named by the lines of LIST\n"
    "  compactador-cli unpack ARCHIVE FOLDER          extract every entry under FOLDER\n"
    "  compactador-cli unpack                         extract the update archive into the installation folder\n"
    "  compactador-cli list ARCHIVE                   size, packed size, method, date, CRC-32 and name of each entry\n"
    "  compactador-cli test ARCHIVE                   decompress every entry and check its CRC-32\n"
    "  compactador-cli --help | --version\n";

} // namespace cli
