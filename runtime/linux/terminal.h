// The controlling terminal on Linux: opened once at start, switched to
// non-canonical mode without echo (signals stay on) so that single keys and
// cursor reports can be read and typed keys never land on the screen, and
// restored on every way out, signals included.
#pragma once

namespace runtime::linux {

/// The terminal's descriptor, or -1 when the program has none.
int TerminalHandle();

/// Whether the terminal is in key mode (so keys and cursor reports can be read).
bool InKeyMode();

/// Puts the saved settings back. Safe in a signal handler and more than once.
void RestoreTerminal();

/// Waits up to Millis milliseconds (below 1000) for input on Fd; false on
/// time-out or when a keyboard break interrupts the wait.
bool WaitForInput(int Fd, int Millis);

/// The value of the environment variable Name, or null.
const char* Environment(const char* Name);

/// The name that opens the program's own file: /proc/self/exe, or without
/// /proc the name the kernel ran (AT_EXECFN), relative to the folder the
/// program started in.
const char* OwnFileName();

/// Drops the cursor reports still owed at the end (screen.cc).
void DropLateCursorReplies();

/// Whether a cursor report is owed: the key reader has just read one and
/// takes it for that reply, which is dropped (screen.cc).
bool TakeLateCursorReply();

/// Owes no cursor report any more: the typed keys, the reports among them,
/// were dropped (screen.cc).
void ForgetCursorReplies();

}  // namespace runtime::linux
