// A test-only way to stop an install at an exact step, as a kill from outside would stop
// it, so that tests can show what the next install makes of what was left.
//
// When the environment variable COMPACTADOR_TEST_KILL_INSTALL holds "STEP:N", the process
// kills itself (platform::KillThisProcess: no clean-up of any kind) the N-th time (from 1)
// an install reaches STEP:
//   staged  a file has been staged (written beside its target and closed)
//   move    a file is about to be moved: an old file aside, or a new one into place
//   placed  every file is in place; the moved-aside files are not yet removed
//   undo    a file is about to be moved back: a new one to its temporary name, or an
//           old one to its target
// The steps of a recovery count as well: a run can be killed while it finishes or undoes
// the install that an earlier run left.
// Unset, or naming another step, it does nothing. Nothing but the tests sets it.
#pragma once

namespace commands {

void KillInstallHereForTests(const char* step);

} // namespace commands
