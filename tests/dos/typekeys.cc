// TYPEKEYS.EXE ACTION...: types keys into the BIOS keyboard buffer for the
// DOSBox tests, where the program under test reads them as if a user had
// pressed them. The actions, in order:
//   HHHH  a key: the BIOS key word in hex, scan code then character
//         (011B ESC, 1C0D Enter, 1E61 a, 4800 Up, 48E0 grey Up, 2E03 Ctrl-C)
//   BRK   Ctrl-Break, as the BIOS keyboard interrupt makes it: the buffer
//         emptied, the word 0 typed, INT 1Bh called
//   +N    wait N timer ticks (55 ms each) before the actions that follow
//   =R    wait until row R (from 1) of the text screen shows some text, and
//         then for the ticks of a +N that follows, before the next action:
//         the program under test has come that far, however long it took
// The actions before the first wait are done at once. If a wait follows,
// TYPEKEYS stays resident on the timer tick (INT 1Ch, tickstub.S) and does
// the rest when their time comes. Status 0; 1 for an action it cannot read.
#include <stdint.h>

#include "runtime/dos/biosdata.h"
#include "runtime/dos/cmdtail.h"
#include "runtime/dos/farmem.h"
#include "runtime/dos/vectors.h"
#include "runtime/text.h"

// In tickstub.S.
extern "C" void TickHandler();
extern "C" dos::FarPtr OldTick;
// The end of the program's memory, from dos.ld: what stays resident.
extern "C" char BssEnd[];

namespace {

constexpr uint8_t TimerTick = 0x1C;
constexpr uint16_t ScreenSeg = 0xB800;  // colour text modes

struct Action {
  uint16_t Wait;  ///< ticks after the action before it, or after Row shows text
  uint16_t Key;   ///< the key word to type
  bool Break;     ///< Ctrl-Break instead of a key
  uint8_t Row;    ///< the screen row that must show text first; 0: none
};

Action Actions[40];
int ActionCount = 0, Next = 0;
uint16_t Countdown = 0;

// Types Key behind the keys waiting, unless the buffer is full.
void Type(uint16_t Key) {
  using namespace dos::bios;
  uint16_t Tail = dos::PeekWord(Segment, KeyTail);
  uint16_t After = static_cast<uint16_t>(Tail + 2);
  if (After >= dos::PeekWord(Segment, KeyBufferEnd)) After = dos::PeekWord(Segment, KeyBufferStart);
  if (After == dos::PeekWord(Segment, KeyHead)) return;
  dos::PokeWord(Segment, Tail, Key);
  dos::PokeWord(Segment, KeyTail, After);
}

void Perform(const Action& A) {
  if (!A.Break) return Type(A.Key);
  dos::PokeWord(dos::bios::Segment, dos::bios::KeyHead,
                dos::PeekWord(dos::bios::Segment, dos::bios::KeyTail));
  Type(0);
  asm volatile("int $0x1B" : : : "memory");
}

// Does the actions due now, from Next on; sets Countdown for the one after.
void PerformDue() {
  while (Next < ActionCount && Actions[Next].Wait == 0 && Actions[Next].Row == 0)
    Perform(Actions[Next++]);
  if (Next < ActionCount) Countdown = Actions[Next].Wait;
}

// Whether Row of the text screen holds anything but blanks.
bool RowShown(uint8_t Row) {
  uint16_t Cols = dos::PeekWord(dos::bios::Segment, dos::bios::ScreenCols);
  for (uint16_t Col = 0; Col < Cols; ++Col) {
    uint8_t C = dos::PeekByte(ScreenSeg, static_cast<uint16_t>(((Row - 1) * Cols + Col) * 2));
    if (C != ' ' && C != 0) return true;
  }
  return false;
}

bool IsBreak(const runtime::Text& W) {
  return W.Len == 3 && W.Ch[1] == 'B' && W.Ch[2] == 'R' && W.Ch[3] == 'K';
}

int Digit(uint8_t C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return 99;
}

// The number in W from character From on, in Base; false if there is none.
bool ReadNumber(const runtime::Text& W, int From, uint32_t Base, uint32_t& Value) {
  Value = 0;
  for (int I = From; I <= W.Len; ++I) {
    uint32_t D = static_cast<uint32_t>(Digit(W.Ch[I]));
    if (D >= Base) return false;
    Value = Value * Base + D;
  }
  return W.Len >= From;
}

// Reads the actions from the command tail; false for one it cannot read.
bool ReadActions() {
  uint32_t Wait = 0, Value, Row = 0;
  int Count = dos::ArgumentCount(dos::CommandTail());
  for (int N = 1; N <= Count && ActionCount < 40; ++N) {
    runtime::Text W = dos::Argument(dos::CommandTail(), N);
    if (W.Ch[1] == '+') {
      if (!ReadNumber(W, 2, 10, Value)) return false;
      Wait += Value;
      continue;
    }
    if (W.Ch[1] == '=') {
      if (!ReadNumber(W, 2, 10, Row) || Row < 1 || Row > 50) return false;
      continue;
    }
    bool Break = IsBreak(W);
    if (!Break && !ReadNumber(W, 1, 16, Value)) return false;
    Actions[ActionCount++] = {static_cast<uint16_t>(Wait), static_cast<uint16_t>(Value), Break,
                              static_cast<uint8_t>(Row)};
    Wait = Row = 0;
  }
  return true;
}

}  // namespace

/// Called by TickHandler at each timer tick, with the program's segments.
extern "C" void OnTick() asm("OnTick");
void OnTick() {
  if (Next >= ActionCount) return;
  if (Actions[Next].Row) {
    if (!RowShown(Actions[Next].Row)) return;
    Actions[Next].Row = 0;
    Countdown = static_cast<uint16_t>(Actions[Next].Wait + 1);  // this tick counts as none
  }
  if (--Countdown > 0) return;
  Actions[Next].Wait = 0;
  PerformDue();
}

int main() {
  if (!ReadActions()) return 1;
  asm volatile("cli");
  PerformDue();
  asm volatile("sti");
  if (Next >= ActionCount) return 0;
  OldTick = dos::GetVector(TimerTick);
  dos::SetVector(TimerTick, dos::OwnHandler(TickHandler));
  // Stay resident (INT 21h AH=31h) with the paragraphs up to the end of the
  // BSS, where the actions, the handler's stack and the code all lie.
  uint32_t Paragraphs = (reinterpret_cast<uintptr_t>(BssEnd) + 15) / 16;
  asm volatile("int $0x21" : : "a"(0x3100), "d"(Paragraphs));
  return 0;
}
