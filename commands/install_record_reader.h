// Reads an install's record back (install_record_format.h) and checks that it is one an
// install wrote: every line whole and known, in an order an install writes them, every
// name a path below the destination, every number one the record gave, every mark well
// formed. Only its last line may be cut short (a kill in the middle of a write), and only
// zeros may follow the lines (the room made for the moves).
#pragma once

#include "commands/install_steps.h"
#include "platform/stream.h"

#include <cstdint>
#include <exception>

namespace commands {

// A record that is not one an install wrote, or not whole enough to act on.
class EDamagedRecord : public std::exception {
public:
    const char* what() const noexcept override { return "damaged install record"; }
};

struct TReadRecord {
    TInstallSteps Steps;       // Empty() when the record holds no header yet
    std::int64_t WholeEnd = 0; // where its whole lines end: what is noted next goes there
};

// Reads record (of size bytes) from its start; raises EDamagedRecord.
TReadRecord ReadInstallRecord(platform::TStream& record, std::int64_t size);

} // namespace commands
