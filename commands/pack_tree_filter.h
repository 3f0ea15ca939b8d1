// What packing a folder leaves out of its tree, shared by the pack command and by the count
// of the bytes it will read.
#pragma once

#include "zip/archive/pack_items.h"

#include <string>

namespace commands {

// The names a tree leaves out when packed into destination. The destination itself,
// reached by any name, and its temporary files beside it: a folder packed into an archive
// inside it packs the same entries every time. At the top of the tree, an install's record
// and a record an install set aside (commands/install_record.h), in any case, which are no
// part of the installation the folder holds. Files that merely look like an install's
// temporary files (".name.tag.part", ".name.tag.old") are the operator's and are packed.
// With no destination (empty), only the records are left out.
zip::TTreeFilter TreeFilterFor(const std::string& destination);

} // namespace commands
