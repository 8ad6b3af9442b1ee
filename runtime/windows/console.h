// The Windows console, the programs' screen and keyboard: CONIN$ and
// CONOUT$ opened once at start (as /dev/tty is on Linux, so redirecting the
// standard streams changes nothing), the input switched to key mode and put
// back on every way out, and the keyboard break (sys::OpenConsole and the
// rest in console.cc).
//
// Key mode: no line input and no echo, so single keys are read as they come
// and never land on the screen; processed input stays on, so Ctrl-C and
// Ctrl-Break reach the control handler instead of the input.
#pragma once

namespace runtime::windows {

/// Whether the program has a console to write to and read keys from.
bool HasConsole();

/// The console's input and output handles; only with a console.
void* ConsoleInput();
void* ConsoleOutput();

/// Says whether the program waits for a key, where a keyboard break ends it
/// at once (from the control handler's thread).
void WaitForKey(bool Waiting);

/// Forgets a cursor move that waits for the text behind it (screen.cc): a
/// keyboard break drops that text.
void DropCursorMove();

}  // namespace runtime::windows
