// Keys on Windows: key events of the console input (keymap.h says what each
// gives), or without a console bytes of standard input.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/console.h"
#include "runtime/system.h"
#include "runtime/windows/console.h"
#include "runtime/windows/keymap.h"

namespace runtime::sys {

using namespace runtime::windows;

namespace {

constexpr uint8_t Esc = 27;

bool HaveScan = false;
uint8_t Scan = 0;

// The next key event's codes. A console that cannot be read has no key:
// NoKey. A keyboard break ends the program meanwhile (console.h).
void NextKeyCodes(uint8_t Codes[2], int& Count, bool& NoKey) {
  for (Count = 0; Count == 0;) {
    INPUT_RECORD R;
    DWORD Got = 0;
    WaitForKey(true);
    bool Read = ReadConsoleInputW(ConsoleInput(), &R, 1, &Got);
    WaitForKey(false);
    CheckBreak();
    if (!Read) {
      NoKey = true;
      return;
    }
    if (Got != 1 || R.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& K = R.Event.KeyEvent;
    KeyEvent E = {K.bKeyDown != 0, K.wVirtualKeyCode, K.wVirtualScanCode, K.uChar.UnicodeChar,
                  K.dwControlKeyState};
    Count = CodesOfKey(E, Codes);
  }
}

uint8_t StandardInputKey(bool& NoKey) {
  uint8_t C;
  DWORD Got = 0;
  if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &C, 1, &Got, nullptr) && Got == 1) return C;
  NoKey = true;
  return Esc;
}

}  // namespace

uint8_t ReadKey(bool& NoKey) {
  NoKey = false;
  if (HaveScan) {
    HaveScan = false;
    return Scan;
  }
  if (!HasConsole()) return StandardInputKey(NoKey);
  uint8_t Codes[2];
  int Count = 0;
  NextKeyCodes(Codes, Count, NoKey);
  if (NoKey) return Esc;
  if (Count == 2) {
    Scan = Codes[1];
    HaveScan = true;
  }
  return Codes[0];
}

}  // namespace runtime::sys
