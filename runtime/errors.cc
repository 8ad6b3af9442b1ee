#include "runtime/errors.h"

#include "runtime/cmdline.h"
#include "runtime/console.h"
#include "runtime/halt.h"
#include "runtime/shownname.h"
#include "runtime/system.h"

namespace runtime {
namespace {

bool IOChecking = true;
uint8_t InOutRes = 0;
Doing NotedDoing = Doing::Something;
const char* NotedName = nullptr;

void PutDigits(char* At, uint32_t Value, int Count, uint32_t Base) {
  for (int I = Count - 1; I >= 0; --I, Value /= Base) At[I] = "0123456789ABCDEF"[Value % Base];
}

// What each code means, in words: the code's byte, then its text.
constexpr char Meanings[] =
    "\x02"
    "file not found\0"
    "\x03"
    "path not found (is a folder missing?)\0"
    "\x04"
    "too many open files\0"
    "\x05"
    "access denied (a read-only file or folder?)\0"
    "\x08"
    "not enough memory\0"
    "\x0c"
    "invalid access\0"
    "\x65"
    "disk full\0"
    "\x67"
    "file not open\0"
    "\x96"
    "the disk is write-protected\0"
    "\x98"
    "the drive is not ready\0"
    "\xa2"
    "the device failed\0";

// What each Doing does, as the line says it.
constexpr const char* Verbs[] = {"work on",
                                 "open",
                                 "create",
                                 "read",
                                 "write",
                                 "position in",
                                 "measure",
                                 "close",
                                 "enter the folder",
                                 "write on the screen"};

const char* MeaningOf(uint8_t Code) {
  for (const char* P = Meanings; *P;) {
    if (static_cast<uint8_t>(*P) == Code) return P + 1;
    while (*P++) continue;
  }
  return "failed";
}

// Straight to the screen, in pieces: a failure here is the end of the
// line, not another error.
void Say(const char* S, int Len) {
  sys::WriteScreen(S, Len);
}
void Say(const char* S) {
  int Len = 0;
  while (S[Len]) ++Len;
  Say(S, Len);
}

// Name as the screen shows it (controls and broken UTF-8 as '?',
// shownname.h); with BaseOnly, only what follows its last separator.
void SayShown(const Text& Name, bool BaseOnly) {
  Text Shown = ShownName(Name);
  int From = 0;
  for (int I = 1; BaseOnly && I <= Shown.Len; ++I)
    if (Shown.Ch[I] == '/' || Shown.Ch[I] == '\\') From = I;
  Say(reinterpret_cast<const char*>(Shown.Ch) + From + 1, Shown.Len - From);
}

// "report.exe: cannot create report.pdf: access denied (...)", on the
// screen; it starts with the program as the user knows it, the base name
// of its own file.
void WriteInWords(uint8_t Code) {
  SayShown(ParamStr(0), true);
  Say(": cannot ");
  Say(Verbs[static_cast<int>(NotedDoing)]);
  if (NotedName && *NotedName) {
    Say(" ");
    SayShown(TextOf(NotedName), false);
  }
  Say(": ");
  bool AFolder = Code == ErrAccessDenied && NotedName && *NotedName &&
                 sys::WhatStandsAt(NotedName) == sys::Standing::Folder;
  Say(AFolder ? "it is a folder" : MeaningOf(Code));
  Say("\r\n");
}

}  // namespace

void NoteDoing(Doing What, const char* Name) {
  NotedDoing = What;
  NotedName = Name;
}

void SetIOChecking(bool On) {
  IOChecking = On;
}

uint8_t IOResult() {
  uint8_t Code = InOutRes;
  InOutRes = 0;
  return Code;
}

void IOFailure(uint8_t Code, const void* Caller) {
  if (IOChecking) RunError(Code, Caller);
  if (InOutRes == 0) InOutRes = Code;  // the first failure stands until it is asked for
}

void RunError(uint8_t Code, const void* Caller) {
  uint32_t Place = sys::PlaceOf(Caller);
  char Line[] = "Runtime error 000 at 0000:0000.\r\n";
  PutDigits(Line + 14, Code, 3, 10);
  PutDigits(Line + 21, Place >> 16, 4, 16);
  PutDigits(Line + 26, Place & 0xFFFF, 4, 16);
  EndScreenLine();  // a progress line may stand unfinished: the message starts below it
  sys::WriteStandardOutput(Line, sizeof Line - 1);
  static bool Explained = false;  // the explanation's own failure must not explain itself
  if (!Explained) {
    Explained = true;
    WriteInWords(Code);
  }
  HaltAfterError(Code);
}

}  // namespace runtime
