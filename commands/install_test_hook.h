// A test-only way to stop an install at an exact step, as a kill from outside would stop
// it, so that tests can show what the next install makes of what was left. Built only with
// the CMake option COMPACTADOR_TEST_HOOKS (on in the test builds, off in releases, where it
// is nothing at all).
//
// When the environment variable COMPACTADOR_TEST_KILL_INSTALL holds "STEP:N", the process
// kills itself (platform::KillThisProcess: no clean-up of any kind) the N-th time (from 1)
// an install reaches STEP, just before it takes it:
//   record  a line is written to the record, or the record is replaced or removed
//   folder  folders are about to be made
//   staged  a file has been staged (written beside its target and closed)
//   move    a file is about to be moved: an old file aside, or a new one into place
//   placed  every file is in place and the record says so; the old files remain
//   remove  a staged or set-aside file is about to be removed
//   undo    a file is about to be moved back: a new one to its staged name, or an old one
//           to its target
//   rmdir   a folder the install made is about to be removed
//   any     each of the above: the N-th step of any kind
// The steps of a recovery count as well: a run can be killed while it finishes or undoes
// the install that an earlier run left.
// Unset, or naming another step, it does nothing. Nothing but the tests sets it.
#pragma once

namespace commands {

#ifdef COMPACTADOR_TEST_HOOKS
void KillInstallHereForTests(const char* step);
#else
inline void KillInstallHereForTests(const char*) {}
#endif

} // namespace commands
