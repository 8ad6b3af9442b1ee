#include "runtime/dos/breaks.h"

#include "runtime/dos/biosdata.h"
#include "runtime/dos/farmem.h"
#include "runtime/dos/vectors.h"

// In handlers.S.
extern "C" void KeyBreakHandler();
extern "C" void CriticalErrorHandler();
extern "C" volatile uint8_t BreakRecorded;
extern "C" volatile uint16_t DeviceError;

namespace dos {
namespace {

constexpr uint8_t CtrlC = 3;

struct Vector {
  uint8_t Number;
  void (*Handler)();
  FarPtr Old = {};
};
Vector Vectors[] = {{0x1B, KeyBreakHandler}, {0x23, KeyBreakHandler}, {0x24, CriticalErrorHandler}};
bool Installed = false;

// Whether a Ctrl-C lies among the typed keys, from head to tail.
bool CtrlCTyped() {
  using namespace bios;
  uint16_t Start = PeekWord(Segment, KeyBufferStart), End = PeekWord(Segment, KeyBufferEnd);
  uint16_t At = PeekWord(Segment, KeyHead), Tail = PeekWord(Segment, KeyTail);
  for (int Count = 0; At != Tail && Count < 64; ++Count) {
    if (PeekByte(Segment, At) == CtrlC) return true;
    At += 2;
    if (At >= End) At = Start;
  }
  return false;
}

}  // namespace

void InstallBreakHandlers() {
  if (Installed) return;
  for (Vector& V : Vectors) {
    V.Old = GetVector(V.Number);
    SetVector(V.Number, OwnHandler(V.Handler));
  }
  Installed = true;
}

void RestoreBreakHandlers() {
  if (!Installed) return;
  for (const Vector& V : Vectors) SetVector(V.Number, V.Old);
  Installed = false;
}

bool BreakPending() {
  if (!BreakRecorded && CtrlCTyped()) RecordBreak();
  return BreakRecorded != 0;
}

void RecordBreak() {
  BreakRecorded = 1;
}

void ClearBreak() {
  BreakRecorded = 0;
}

void DropTypedKeys() {
  // The keyboard interrupt moves the tail; with interrupts off, head = tail
  // empties the buffer at once.
  asm volatile("cli");
  PokeWord(bios::Segment, bios::KeyHead, PeekWord(bios::Segment, bios::KeyTail));
  asm volatile("sti");
}

uint8_t LastDeviceError() {
  return static_cast<uint8_t>(DeviceError);
}

}  // namespace dos
