#include "runtime/console.h"

#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "runtime/system.h"

namespace runtime {
namespace {

// Where the cursor stands by our own count, used when the platform cannot
// tell where it is.
uint8_t TrackedX = 1, TrackedY = 1;
bool Asked = false;     // the place was asked for and nothing moved the cursor since
bool Silenced = false;  // no terminal: a rewrite in place is under way
Messages Target = Messages::ToScreen;

// One screen update, sent with one write.
char Pending[600];
int PendingLen = 0;

void Track(uint8_t C) {
  int Rows, Cols;
  sys::ScreenSize(Rows, Cols);
  if (C == '\r') {
    TrackedX = 1;
  } else if (C == '\n') {
    if (TrackedY < Rows) ++TrackedY;
  } else if (C >= 32) {
    if (++TrackedX > Cols) {
      TrackedX = 1;
      if (TrackedY < Rows) ++TrackedY;
    }
  }
}

void SendPending(const void* Caller) {
  int Len = PendingLen;
  PendingLen = 0;
  if (Target == Messages::ToOutput) return sys::WriteStandardOutput(Pending, Len);
  if (uint8_t Code = sys::WriteScreen(Pending, Len)) {
    NoteDoing(Doing::WritingScreen, nullptr);
    IOFailure(Code, Caller);
  }
}

// The screen's place is tracked only for what goes to the screen: text
// sent elsewhere leaves its cursor where it stood.
void Put(const uint8_t* S, int Len, const void* Caller) {
  if (Target == Messages::Dropped) return;
  for (int I = 0; I < Len; ++I) {
    if (Silenced) continue;
    if (PendingLen == sizeof Pending) SendPending(Caller);
    Pending[PendingLen++] = static_cast<char>(S[I]);
    if (Target != Messages::ToScreen) continue;
    Track(S[I]);
    Asked = false;
  }
}

void Put(const char* S, const void* Caller) {
  int Len = 0;
  while (S[Len]) ++Len;
  Put(reinterpret_cast<const uint8_t*>(S), Len, Caller);
}

// Every console write starts here: a keyboard break ends the program, and
// file bytes still held back go out first, so that a write failure shows up
// before anything that follows it on the screen.
void BeginOutput(const void* Caller) {
  CheckBreak();
  if (uint8_t Code = FlushAllFiles()) RunError(Code, Caller);
}

void PutLineEnd(const void* Caller) {
  Silenced = false;
  Put("\r\n", Caller);
}

// Asks where the cursor is, unless it was asked and nothing was written
// since (so WhereX and WhereY together cost one request); keeps the tracked
// place if the platform cannot tell.
void QueryCursor() {
  if (Asked || Target != Messages::ToScreen) return;
  Asked = true;
  uint8_t X, Y;
  if (!sys::AskCursor(X, Y)) return;
  TrackedX = X;
  TrackedY = Y;
}

}  // namespace

void CheckBreak() {
  if (!sys::BreakPending()) return;
  sys::ClearBreak();
  sys::DropTypedKeys();
  Silenced = false;
  PendingLen = 0;
  Put("^C\r\n", nullptr);
  SendPending(nullptr);
  Halt(255);
}

bool AtLineStart() {
  return TrackedX == 1;
}

void SendMessages(Messages To) {
  if (To == Messages::ToOutput && sys::StandardOutputIsTerminal()) To = Messages::ToScreen;
  Target = To;
}

Messages BeginNotice() {
  Messages Before = Target;
  Target = Messages::ToScreen;
  EndScreenLine();
  return Before;
}

// Straight to the screen: this also serves a run-time error, where a
// failure to write must not be another one.
void EndScreenLine() {
  if (AtLineStart()) return;
  sys::WriteScreen("\r\n", 2);
  TrackedX = 1;
  Silenced = false;
}

void QueueScreenBytes(const char* S, int Len) {
  if (PendingLen + Len > static_cast<int>(sizeof Pending)) SendPending(nullptr);
  __builtin_memcpy(Pending + PendingLen, S, static_cast<unsigned>(Len));
  PendingLen += Len;
}

[[gnu::noinline]] void Write(const Text& S, int Width) {
  const void* Caller = RUNTIME_CALLER();
  BeginOutput(Caller);
  static const uint8_t Blank = ' ';
  for (int I = S.Len; I < Width; ++I) Put(&Blank, 1, Caller);
  Put(S.Ch + 1, S.Len, Caller);
  SendPending(Caller);
}

[[gnu::noinline]] void Write(const char* S) {
  const void* Caller = RUNTIME_CALLER();
  BeginOutput(Caller);
  Put(S, Caller);
  SendPending(Caller);
}

[[gnu::noinline]] void WriteLn() {
  const void* Caller = RUNTIME_CALLER();
  BeginOutput(Caller);
  PutLineEnd(Caller);
  SendPending(Caller);
}

[[gnu::noinline]] void WriteLn(const char* S) {
  const void* Caller = RUNTIME_CALLER();
  BeginOutput(Caller);
  Put(S, Caller);
  PutLineEnd(Caller);
  SendPending(Caller);
}

uint8_t WhereX() {
  CheckBreak();
  QueryCursor();
  return TrackedX;
}

uint8_t WhereY() {
  CheckBreak();
  QueryCursor();
  return TrackedY;
}

[[gnu::noinline]] void GotoXY(uint8_t X, uint8_t Y) {
  const void* Caller = RUNTIME_CALLER();
  BeginOutput(Caller);
  int Rows, Cols;
  sys::ScreenSize(Rows, Cols);
  if (X < 1 || Y < 1 || X > Cols || Y > Rows) return;
  if (Target != Messages::ToScreen || !sys::HasTerminal()) {
    Silenced = true;
    return;
  }
  sys::MoveCursor(X, Y);
  TrackedX = X;
  TrackedY = Y;
  Asked = false;
}

}  // namespace runtime
