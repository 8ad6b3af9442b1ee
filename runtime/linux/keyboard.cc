// Keys on Linux: bytes from the terminal in key mode, where a function or
// cursor key sends an escape sequence; without a terminal, bytes of
// standard input.
#include <linux/errno.h>

#include "runtime/console.h"
#include "runtime/linux/sys.h"
#include "runtime/linux/terminal.h"
#include "runtime/system.h"

namespace runtime::linux {
namespace {

// A bare ESC is told from the start of a key's escape sequence by the pause
// after it: a terminal sends a sequence in one go.
constexpr int SequenceMillis = 100;
constexpr uint8_t Esc = 27;
constexpr uint8_t UnknownKey = 0;  // scan code given for a sequence we do not know

bool HaveScan = false;
uint8_t Scan = 0;

// One byte from Fd; false at the end of the input or when it cannot be read.
// A keyboard break while waiting ends the program.
bool ReadOne(int Fd, uint8_t& C) {
  for (;;) {
    long N = KevaRead(Fd, &C, 1);
    if (N == 1) return true;
    if (N != -EINTR) return false;
    CheckBreak();
  }
}

// The next byte of an escape sequence, if it comes in time.
bool NextInSequence(int Fd, uint8_t& C) {
  return WaitForInput(Fd, SequenceMillis) && ReadOne(Fd, C);
}

// Scan codes of ESC [ n ~ keys, by n: Home, Insert, Delete, End, Page Up,
// Page Down, Home, End, then F1 to F12 at 11 to 24 (16 and 22 unused).
constexpr uint8_t TildeScans[] = {0,  71, 82, 83, 79, 73, 81, 71, 79, 0, 0,   59, 60,
                                  61, 62, 63, 0,  64, 65, 66, 67, 68, 0, 133, 134};

// Scan codes of keys whose sequence ends in a letter: ESC [ A, ESC O P ...
// Up, Down, Right, Left, End, Home, F1, F2, F3, F4.
constexpr char Letters[] = "ABCDFHPQRS";
constexpr uint8_t LetterScans[] = {72, 80, 77, 75, 79, 71, 59, 60, 61, 62};

uint8_t LetterKeyScan(uint8_t Final) {
  for (int I = 0; Letters[I]; ++I)
    if (Letters[I] == Final) return LetterScans[I];
  return UnknownKey;
}

// Reads the rest of a sequence after ESC and gives the key's scan code.
// Modifiers (ESC [ 1 ; 5 A) do not change the key. A cursor position report
// that came after its time-out (ESC [ row ; col R) is no key: Late is set.
uint8_t ReadSequence(int Fd, uint8_t Intro, bool& Late) {
  if (Intro != '[' && Intro != 'O') return UnknownKey;  // Alt and a key
  int Number = 0;
  bool First = true;
  uint8_t C;
  for (int Count = 0; Count < 16 && NextInSequence(Fd, C); ++Count) {
    if (C >= '0' && C <= '9') {
      if (First && Number < 100) Number = Number * 10 + (C - '0');
    } else if (C == ';') {
      First = false;
    } else if (C >= 0x40 && C <= 0x7E) {
      Late = C == 'R' && Intro == '[' && !First && TakeLateCursorReply();
      if (C != '~') return LetterKeyScan(C);
      return Number < static_cast<int>(sizeof TildeScans) ? TildeScans[Number] : UnknownKey;
    } else {
      return UnknownKey;
    }
  }
  return UnknownKey;
}

uint8_t ReadTerminalKey(int Tty, bool& NoKey) {
  for (;;) {
    uint8_t C;
    if (!ReadOne(Tty, C)) {
      NoKey = true;
      return Esc;
    }
    if (C != Esc) return C;
    uint8_t Intro;
    if (!NextInSequence(Tty, Intro)) return Esc;
    bool Late = false;
    Scan = ReadSequence(Tty, Intro, Late);
    if (Late) continue;
    HaveScan = true;
    return 0;
  }
}

}  // namespace
}  // namespace runtime::linux

namespace runtime::sys {

using namespace runtime::linux;

uint8_t ReadKey(bool& NoKey) {
  NoKey = false;
  if (HaveScan) {
    HaveScan = false;
    return Scan;
  }
  if (InKeyMode()) return ReadTerminalKey(TerminalHandle(), NoKey);
  uint8_t C;
  if (ReadOne(0, C)) return C;
  NoKey = true;
  return Esc;
}

}  // namespace runtime::sys
