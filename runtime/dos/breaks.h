// The keyboard break and critical errors. While a program runs, its own
// handlers stand in INT 1Bh (the BIOS calls it for Ctrl-Break), INT 23h (DOS
// calls it when it finds Ctrl-C) and INT 24h (DOS calls it for a critical
// error: a write-protected disk, a drive that is not ready). The break
// handlers only record the break; the program notices it at its next console
// write or key read, as on Linux. The critical-error handler answers "fail",
// so the DOS call returns an error instead of asking the user
// "Abort, Retry, Fail?".
//
// Keys are read through the BIOS, which DOS never sees, so a Ctrl-C typed is
// a key in the BIOS keyboard buffer (character 3): BreakPending finds it there.
#pragma once

#include <stdint.h>

namespace dos {

/// Puts the program's handlers into INT 1Bh, 23h and 24h, keeping the old
/// vectors. Once only, at the start.
void InstallBreakHandlers();

/// Puts the old vectors back. Safe to call more than once, and when nothing
/// was installed.
void RestoreBreakHandlers();

/// Whether a keyboard break is waiting: Ctrl-Break or DOS's Ctrl-C recorded
/// by a handler, or a Ctrl-C among the keys typed but not read. Stays true
/// until ClearBreak.
bool BreakPending();

/// Records a keyboard break: a Ctrl-C or Ctrl-Break read as a key.
void RecordBreak();

/// Forgets the recorded break, once it is acted on.
void ClearBreak();

/// Drops the keys typed but not yet read.
void DropTypedKeys();

/// The device error number of the last critical error (DI's low byte in
/// INT 24h): 0 write-protected, 2 drive not ready, 12 general failure ...
uint8_t LastDeviceError();

}  // namespace dos
