// RUNEXIT.EXE RESULT [>OUTPUT] PROGRAM [ARGUMENTS]: runs PROGRAM (INT 21h
// AH=4Bh) with the arguments as its command tail and writes its exit code
// and how it ended (INT 21h AH=4Dh: 0 normally, 1 by Ctrl-C, 2 by a critical
// error, 3 resident) and the current folder of C: it left to RESULT as
// "CODE HOW \FOLDER" and CR LF, for the DOSBox tests:
// DOSBox itself always ends with status 0. With >OUTPUT, the program's
// standard output goes to the file OUTPUT, as a shell's redirection would
// send it. A program that cannot be started gives "ERROR N". Each call the
// program made to stamp a file (stamplog.S) follows on a line of its own,
// in hex: "5701 TIME DATE" for a handle's date and time, "4301 ATTRIBUTES"
// for a name's attributes; DOSBox itself keeps neither. RUNEXIT's own
// status is 0 unless RESULT or OUTPUT cannot be written.
#include <stdint.h>

#include "runtime/dos/cmdtail.h"
#include "runtime/dos/doscalls.h"
#include "runtime/dos/filename.h"
#include "runtime/dos/vectors.h"
#include "runtime/text.h"

// In stamplog.S.
extern "C" void StampLogger();
extern "C" dos::FarPtr OldInt21;
extern "C" uint16_t StampLog[];
extern "C" uint16_t StampLogBytes;

namespace {

// INT 21h AH=4Bh's parameter block: the environment to copy (0: ours), the
// command tail and the two FCBs as far pointers.
struct [[gnu::packed]] ExecBlock {
  uint16_t Environment;
  uint16_t TailOff, TailSeg;
  uint16_t Fcb1Off, Fcb1Seg;
  uint16_t Fcb2Off, Fcb2Seg;
};

ExecBlock Block;
uint8_t Tail[128];
char Program[dos::PathMax + 1];
char Result[dos::PathMax + 1];
char Output[dos::PathMax + 1];
uint16_t SavedSp, SavedSs;  // DOS 2 returned from AH=4Bh with every register changed

// The command tail after the first Words arguments, as DOS gave it to us.
void MakeTail(int Words) {
  const uint8_t* Own = dos::CommandTail();
  int Len = Own[0] < 126 ? Own[0] : 126, At = 1;
  for (int Word = 0; Word < Words; ++Word) {
    while (At <= Len && Own[At] <= ' ') ++At;
    while (At <= Len && Own[At] > ' ') ++At;
  }
  int Count = 0;
  for (; At <= Len; ++At) Tail[1 + Count++] = Own[At];
  Tail[0] = static_cast<uint8_t>(Count);
  Tail[1 + Count] = '\r';
}

// Runs Program; gives INT 21h AH=4Dh's word, or 0x8000 and DOS's error.
uint16_t Run() {
  uint16_t Seg;
  asm("movw %%ds, %0" : "=r"(Seg));
  Block = {0, 0x0, Seg, 0x5C, Seg, 0x6C, Seg};
  Block.TailOff = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(Tail));
  uint32_t Ax = 0x4B00, Bx = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Block));
  uint32_t Dx = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Program));
  bool Failed;
  asm volatile(
      "pushl %%ebp\n\t"
      "movw %%sp, %%cs:%4\n\t"
      "movw %%ss, %%cs:%5\n\t"
      "int $0x21\n\t"
      "cli\n\t"
      "movw %%cs:%5, %%ss\n\t"
      "movw %%cs:%4, %%sp\n\t"
      "sti\n\t"
      "pushw %%cs\n\t"
      "popw %%ds\n\t"
      "pushw %%cs\n\t"
      "popw %%es\n\t"
      "popl %%ebp"
      : "+a"(Ax), "+b"(Bx), "+d"(Dx), "=@ccc"(Failed), "+m"(SavedSp), "+m"(SavedSs)
      :
      : "ecx", "esi", "edi", "memory");
  if (Failed) return static_cast<uint16_t>(0x8000 | (Ax & 0xFF));
  Ax = 0x4D00;
  asm volatile("int $0x21" : "+a"(Ax));
  return static_cast<uint16_t>(Ax);
}

// Makes handle 1 the file Name (INT 21h AH=46h) and gives a copy of the
// handle it was (AH=45h), for PutBackOutput.
uint8_t RedirectOutput(const char* Name, uint16_t& Saved, uint16_t& File) {
  if (uint8_t Code = dos::Create(Name, File)) return Code;
  uint32_t Ax = 0x4500, Bx = 1;
  asm volatile("int $0x21" : "+a"(Ax), "+b"(Bx) : : "memory", "cc");
  Saved = static_cast<uint16_t>(Ax);
  Ax = 0x4600;
  Bx = File;
  uint32_t Cx = 1;
  asm volatile("int $0x21" : "+a"(Ax), "+b"(Bx), "+c"(Cx) : : "memory", "cc");
  return 0;
}

void PutBackOutput(uint16_t Saved, uint16_t File) {
  uint32_t Ax = 0x4600, Bx = Saved, Cx = 1;
  asm volatile("int $0x21" : "+a"(Ax), "+b"(Bx), "+c"(Cx) : : "memory", "cc");
  dos::Close(Saved);
  dos::Close(File);
}

int PutHex(uint8_t* To, uint16_t N) {
  for (int I = 0; I < 4; ++I)
    To[I] = static_cast<uint8_t>("0123456789ABCDEF"[N >> (12 - 4 * I) & 15]);
  return 4;
}

// The stamping calls noted, one line each, behind Line's Len bytes.
int PutStampCalls(uint8_t* Line, int Len) {
  for (int At = 0; At < StampLogBytes / 2; At += 3) {
    Len += PutHex(Line + Len, StampLog[At]);
    Line[Len++] = ' ';
    Len += PutHex(Line + Len, StampLog[At + 1]);
    if (StampLog[At] == 0x5701) {
      Line[Len++] = ' ';
      Len += PutHex(Line + Len, StampLog[At + 2]);
    }
    Line[Len++] = '\r';
    Line[Len++] = '\n';
  }
  return Len;
}

int PutNumber(uint8_t* To, int N) {
  int Len = 0;
  if (N >= 100) To[Len++] = static_cast<uint8_t>('0' + N / 100);
  if (N >= 10) To[Len++] = static_cast<uint8_t>('0' + N / 10 % 10);
  To[Len++] = static_cast<uint8_t>('0' + N % 10);
  return Len;
}

}  // namespace

int main() {
  dos::NameOf(dos::Argument(dos::CommandTail(), 1), Result);
  runtime::Text Second = dos::Argument(dos::CommandTail(), 2);
  bool Redirected = Second.Len > 1 && Second.Ch[1] == '>';
  if (Redirected) {
    for (int I = 1; I < Second.Len; ++I) Second.Ch[I] = Second.Ch[I + 1];
    --Second.Len;
    dos::NameOf(Second, Output);
  }
  dos::NameOf(dos::Argument(dos::CommandTail(), Redirected ? 3 : 2), Program);
  MakeTail(Redirected ? 3 : 2);
  uint16_t Saved = 0, File = 0;
  if (Redirected)
    if (uint8_t Code = RedirectOutput(Output, Saved, File)) return Code;
  OldInt21 = dos::GetVector(0x21);
  dos::SetVector(0x21, dos::OwnHandler(StampLogger));
  uint16_t Outcome = Run();
  dos::SetVector(0x21, OldInt21);
  if (Redirected) PutBackOutput(Saved, File);
  uint8_t Line[16 + 66 + 16 * 16];
  int Len = 0;
  if (Outcome & 0x8000) {
    for (const char* C = "ERROR "; *C; ++C) Line[Len++] = static_cast<uint8_t>(*C);
    Len += PutNumber(Line + Len, Outcome & 0xFF);
  } else {
    Len += PutNumber(Line + Len, Outcome & 0xFF);
    Line[Len++] = ' ';
    Len += PutNumber(Line + Len, Outcome >> 8);
  }
  // And C:'s current folder, as the program left it.
  char Folder[64];
  if (dos::CurrentFolder(3, Folder) == 0) {
    Line[Len++] = ' ';
    Line[Len++] = '\\';
    for (int I = 0; Folder[I] && I < 64; ++I) Line[Len++] = static_cast<uint8_t>(Folder[I]);
  }
  Line[Len++] = '\r';
  Line[Len++] = '\n';
  Len = PutStampCalls(Line, Len);
  uint16_t Handle, Put;
  if (uint8_t Code = dos::Create(Result, Handle)) return Code;
  if (uint8_t Code = dos::Write(Handle, Line, static_cast<uint16_t>(Len), Put)) return Code;
  return dos::Close(Handle);
}
