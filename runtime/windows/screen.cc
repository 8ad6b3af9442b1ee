// The screen on Windows: text through WriteConsoleW, the cursor through the
// screen-buffer calls, no escape sequences; standard error without a
// console. Positions are the window's, counted from 1, whatever the size of
// the screen buffer behind it (on Windows that keeps thousands of lines of
// history).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/system.h"
#include "runtime/windows/console.h"
#include "runtime/windows/errortable.h"

namespace runtime::sys {

using namespace runtime::windows;

namespace {

constexpr int ChunkBytes = 1024;  // converted and written at a time: a whole screen update

uint8_t MoveX, MoveY;  // where MoveCursor asked the cursor to go
volatile bool MovePending = false;

bool IsContinuation(char C) {
  return (static_cast<uint8_t>(C) & 0xC0) == 0x80;
}

bool Window(CONSOLE_SCREEN_BUFFER_INFO& Info) {
  return HasConsole() && GetConsoleScreenBufferInfo(ConsoleOutput(), &Info);
}

// Places the cursor where MoveCursor asked, if it has not been placed yet.
void MakeMove() {
  CONSOLE_SCREEN_BUFFER_INFO Info;
  if (!MovePending || !Window(Info)) return;
  MovePending = false;
  COORD At = {static_cast<SHORT>(Info.srWindow.Left + MoveX - 1),
              static_cast<SHORT>(Info.srWindow.Top + MoveY - 1)};
  SetConsoleCursorPosition(ConsoleOutput(), At);
}

uint8_t WriteWide(const wchar_t* Wide, int Len) {
  while (Len > 0) {
    DWORD Done = 0;
    if (!WriteConsoleW(ConsoleOutput(), Wide, static_cast<DWORD>(Len), &Done, nullptr) || Done == 0)
      return CodeOfLastError();
    Wide += Done;
    Len -= static_cast<int>(Done);
  }
  return 0;
}

// What cannot be written there is dropped: a closed or full standard error
// does not stop the work.
void WriteStandardError(const char* S, int Len) {
  HANDLE Err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD Done = 0;
  while (Len > 0 && WriteFile(Err, S, static_cast<DWORD>(Len), &Done, nullptr) && Done > 0) {
    S += Done;
    Len -= static_cast<int>(Done);
  }
}

}  // namespace

// As UTF-8 on the console (bytes that are no UTF-8 show as U+FFFD), as they
// are on standard error without one.
uint8_t WriteScreen(const char* S, int Len) {
  if (!HasConsole()) {
    WriteStandardError(S, Len);
    return 0;
  }
  MakeMove();
  static wchar_t Wide[ChunkBytes];
  while (Len > 0) {
    int Take = Len < ChunkBytes ? Len : ChunkBytes;
    // A character is never cut in two between chunks.
    while (Take < Len && Take > 1 && IsContinuation(S[Take])) --Take;
    int Units = MultiByteToWideChar(CP_UTF8, 0, S, Take, Wide, ChunkBytes);
    if (Units <= 0) return CodeOfLastError();
    if (uint8_t Code = WriteWide(Wide, Units)) return Code;
    S += Take;
    Len -= Take;
  }
  return 0;
}

// Kept until the text that follows, as a terminal gets the move in front of
// that text: a keyboard break, which drops the text, drops the move too.
void MoveCursor(uint8_t X, uint8_t Y) {
  MoveX = X;
  MoveY = Y;
  MovePending = true;
}

bool AskCursor(uint8_t& X, uint8_t& Y) {
  CONSOLE_SCREEN_BUFFER_INFO Info;
  MakeMove();
  if (!Window(Info)) return false;
  int Col = Info.dwCursorPosition.X - Info.srWindow.Left + 1;
  int Row = Info.dwCursorPosition.Y - Info.srWindow.Top + 1;
  if (Row < 1 || Col < 1 || Row > 255 || Col > 255) return false;
  X = static_cast<uint8_t>(Col);
  Y = static_cast<uint8_t>(Row);
  return true;
}

void ScreenSize(int& Rows, int& Cols) {
  CONSOLE_SCREEN_BUFFER_INFO Info;
  if (Window(Info)) {
    Rows = Info.srWindow.Bottom - Info.srWindow.Top + 1;
    Cols = Info.srWindow.Right - Info.srWindow.Left + 1;
  } else {
    Rows = 25;
    Cols = 80;
  }
}

bool StandardOutputIsTerminal() {
  DWORD Mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &Mode) != 0;
}

}  // namespace runtime::sys

namespace runtime::windows {

void DropCursorMove() {
  sys::MovePending = false;
}

}  // namespace runtime::windows
