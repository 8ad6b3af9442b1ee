#include "runtime/dos/doscalls.h"

#include "runtime/dos/breaks.h"

namespace dos {
namespace {

constexpr uint16_t ErrFailOnCritical = 83;  // INT 24h answered "fail"

// The registers of one INT 21h call: in, then out. 16 bits each, as DOS
// takes them: the code then needs no operand-size prefixes.
struct Regs {
  uint16_t Ax, Bx = 0, Cx = 0, Dx = 0, Si = 0, Di = 0;
};

// In int21.S: loads R, calls INT 21h, stores R; whether DOS set the carry.
extern "C" uint32_t DosInt21(Regs* R) asm("DosInt21");

uint16_t Near(const void* P) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(P));
}

// Calls INT 21h; gives 0, or the run-time code when DOS sets the carry.
uint8_t Call(Regs& R) {
  if (!DosInt21(&R)) return 0;
  uint16_t Error = R.Ax;
  if (Error == ErrFailOnCritical) return static_cast<uint8_t>(150 + LastDeviceError());
  return static_cast<uint8_t>(Error);
}

// A call that gives a handle in AX.
uint8_t CallForHandle(Regs R, uint16_t& Handle) {
  uint8_t Code = Call(R);
  Handle = R.Ax;
  return Code;
}

}  // namespace

uint8_t Open(const char* Name, OpenMode Mode, uint16_t& Handle) {
  return CallForHandle({.Ax = static_cast<uint16_t>(0x3D00 | Mode), .Dx = Near(Name)}, Handle);
}

uint8_t Create(const char* Name, uint16_t& Handle) {
  return CallForHandle({.Ax = 0x3C00, .Cx = 0, .Dx = Near(Name)}, Handle);
}

uint8_t CreateNew(const char* Name, uint16_t& Handle) {
  return CallForHandle({.Ax = 0x5B00, .Cx = 0, .Dx = Near(Name)}, Handle);
}

uint8_t Read(uint16_t Handle, void* Buf, uint16_t Count, uint16_t& Got) {
  Regs R{.Ax = 0x3F00, .Bx = Handle, .Cx = Count, .Dx = Near(Buf)};
  uint8_t Code = Call(R);
  Got = Code ? 0 : R.Ax;
  return Code;
}

uint8_t Write(uint16_t Handle, const void* Buf, uint16_t Count, uint16_t& Put) {
  Put = 0;
  if (Count == 0) return 0;
  Regs R{.Ax = 0x4000, .Bx = Handle, .Cx = Count, .Dx = Near(Buf)};
  uint8_t Code = Call(R);
  if (!Code) Put = R.Ax;
  return Code;
}

uint8_t Seek(uint16_t Handle, int32_t Offset, SeekFrom From, uint32_t& Pos) {
  uint32_t Off = static_cast<uint32_t>(Offset);
  Regs R{.Ax = static_cast<uint16_t>(0x4200 | From),
         .Bx = Handle,
         .Cx = static_cast<uint16_t>(Off >> 16),
         .Dx = static_cast<uint16_t>(Off)};
  uint8_t Code = Call(R);
  Pos = uint32_t{R.Dx} << 16 | R.Ax;
  return Code;
}

uint8_t Close(uint16_t Handle) {
  Regs R{.Ax = 0x3E00, .Bx = Handle};
  return Call(R);
}

uint8_t Rename(const char* From, const char* To) {
  // ES:DI names the new name; ES is the program's segment already.
  Regs R{.Ax = 0x5600, .Dx = Near(From), .Di = Near(To)};
  return Call(R);
}

uint8_t Delete(const char* Name) {
  Regs R{.Ax = 0x4100, .Dx = Near(Name)};
  return Call(R);
}

uint8_t GetAttributes(const char* Name, uint16_t& Attributes) {
  Regs R{.Ax = 0x4300, .Dx = Near(Name)};
  uint8_t Code = Call(R);
  Attributes = Code ? 0 : R.Cx;
  return Code;
}

uint8_t SetAttributes(const char* Name, uint16_t Attributes) {
  Regs R{.Ax = 0x4301, .Cx = Attributes, .Dx = Near(Name)};
  return Call(R);
}

uint8_t DeviceInfo(uint16_t Handle, uint16_t& Info) {
  Regs R{.Ax = 0x4400, .Bx = Handle};
  uint8_t Code = Call(R);
  Info = Code ? 0 : R.Dx;
  return Code;
}

uint8_t TrueName(const char* Name, char (&Full)[TrueNameMax]) {
  // ES:DI receives the name; ES is the program's segment already.
  Regs R{.Ax = 0x6000, .Si = Near(Name), .Di = Near(Full)};
  return Call(R);
}

uint8_t SetFileTime(uint16_t Handle, uint16_t Date, uint16_t Time) {
  Regs R{.Ax = 0x5701, .Bx = Handle, .Cx = Time, .Dx = Date};
  return Call(R);
}

uint8_t MakeFolder(const char* Name) {
  Regs R{.Ax = 0x3900, .Dx = Near(Name)};
  return Call(R);
}

uint8_t ChangeFolder(const char* Name) {
  Regs R{.Ax = 0x3B00, .Dx = Near(Name)};
  return Call(R);
}

uint8_t CurrentFolder(uint8_t Drive, char* To) {
  Regs R{.Ax = 0x4700, .Dx = Drive, .Si = Near(To)};
  return Call(R);
}

}  // namespace dos
