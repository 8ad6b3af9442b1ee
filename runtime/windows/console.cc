#include "runtime/windows/console.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/system.h"

namespace runtime::windows {
namespace {

constexpr DWORD KeyModeOff = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
// How long the control handler leaves a break to the program's own thread,
// which acts on it at its next console write or file transfer, before it
// ends the program itself: the thread may be held in a call that waits (a
// pipe that never delivers, or is never read).
constexpr DWORD BreakGraceMillis = 1000;
constexpr UINT BreakStatus = 255;

// Who ends the program at a keyboard break.
enum : LONG { NobodyYet, ByProgram, ByHandler };

// Null while there is no console: zero-filled, so no initialised data is needed.
HANDLE In = nullptr;
HANDLE Out = nullptr;
DWORD SavedMode = 0;
volatile LONG KeyMode = 0;
volatile LONG Break = 0;
volatile LONG EndingBy = NobodyYet;
volatile LONG WaitingForKey = 0;

HANDLE OpenDevice(const wchar_t* Name) {
  HANDLE H = CreateFileW(Name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  return H == INVALID_HANDLE_VALUE ? nullptr : H;
}

// Puts the saved input mode back. Safe more than once and from the control
// handler's thread.
void RestoreConsole() {
  if (InterlockedExchange(&KeyMode, 0) == 1) SetConsoleMode(In, SavedMode);
}

// The break's ending, from the control handler's thread, as the program's
// own thread would have written it.
[[noreturn]] void EndAtBreak() {
  sys::DropTypedKeys();
  DropCursorMove();
  sys::WriteScreen("^C\r\n", 4);
  sys::DiscardAllTemporaries();
  RestoreConsole();
  ExitProcess(BreakStatus);
}

// Runs on a thread of its own. A break while the program waits for a key
// ends it at once: the key read does not return for a break. Closing the
// console window, logging off and shutting down end the program when the
// handler returns: the files being made are removed first.
BOOL WINAPI OnControl(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT) {
    sys::DiscardAllTemporaries();
    RestoreConsole();
    return FALSE;
  }
  InterlockedExchange(&Break, 1);
  if (!WaitingForKey) Sleep(BreakGraceMillis);
  if (Break && InterlockedCompareExchange(&EndingBy, ByHandler, NobodyYet) == NobodyYet)
    EndAtBreak();
  return TRUE;
}

}  // namespace

bool HasConsole() {
  return Out != nullptr;
}

void* ConsoleInput() {
  return In;
}

void* ConsoleOutput() {
  return Out;
}

void WaitForKey(bool Waiting) {
  InterlockedExchange(&WaitingForKey, Waiting);
}

}  // namespace runtime::windows

namespace runtime::sys {

using namespace runtime::windows;

// Without a console (none attached, or CONIN$ does not open) nothing is
// opened, and messages and keys take the standard streams.
void OpenConsole() {
  SetConsoleCtrlHandler(OnControl, TRUE);
  In = OpenDevice(L"CONIN$");
  Out = OpenDevice(L"CONOUT$");
  DWORD OutMode;
  if (!In || !Out || !GetConsoleMode(In, &SavedMode) || !GetConsoleMode(Out, &OutMode)) {
    if (In) CloseHandle(In);
    if (Out) CloseHandle(Out);
    In = Out = nullptr;
    return;
  }
  if (SetConsoleMode(In, (SavedMode & ~KeyModeOff) | ENABLE_PROCESSED_INPUT))
    InterlockedExchange(&KeyMode, 1);
}

bool HasTerminal() {
  return HasConsole();
}

// A break seen here is this thread's to act on, and the handler leaves it
// alone; once the handler has begun to end the program, this thread waits
// for the end.
bool BreakPending() {
  if (!Break) return false;
  if (InterlockedCompareExchange(&EndingBy, ByProgram, NobodyYet) == ByHandler)
    for (;;) Sleep(INFINITE);
  return true;
}

// The break is acted on: the screen update that waited is dropped, and the
// cursor move in front of it.
void ClearBreak() {
  InterlockedExchange(&Break, 0);
  DropCursorMove();
}

void DropTypedKeys() {
  if (In) FlushConsoleInputBuffer(In);
}

void CloseConsole() {
  RestoreConsole();
}

}  // namespace runtime::sys
