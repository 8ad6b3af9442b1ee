// The screen on Linux: the controlling terminal, written with VT100/ANSI
// sequences, or standard error when there is none.
//
// Escape sequences sent to the terminal:
//   ESC [ row ; col H   place the cursor (GotoXY)
//   ESC [ 6 n           ask for the cursor position; the terminal answers
//                       ESC [ row ; col R (WhereX, WhereY). Not sent when
//                       TERM is dumb or unset: the tracked place is used.
#include <linux/errno.h>

#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/linux/errortable.h"
#include "runtime/linux/sys.h"
#include "runtime/linux/terminal.h"
#include "runtime/system.h"

namespace runtime::linux {
namespace {

constexpr int CursorReplyMillis = 300;  // a terminal answers in far less; a pipe never does
constexpr int LateReplyMillis = 200;    // waited at the end for a reply still owed

int RepliesOwed = 0;  // position requests the terminal has not answered yet

// Whether the terminal can be asked where the cursor is: a dumb terminal (or
// no TERM at all) would show the request as text and never answer it.
bool CanAskTerminal() {
  const char* Term = Environment("TERM");
  if (!InKeyMode() || !Term || !*Term) return false;
  const char Dumb[] = "dumb";
  for (int I = 0; I < 5; ++I)
    if (Term[I] != Dumb[I]) return true;
  return false;
}

int Digits(const char*& P) {
  int N = 0;
  while (*P >= '0' && *P <= '9') N = N * 10 + (*P++ - '0');
  return N;
}

// Reads one cursor position report, ESC [ row ; col R, within Millis; false
// when none came in time. Other bytes before it (typed keys) are dropped.
bool ReadCursorReply(int Millis, int& Row, int& Col) {
  int Tty = TerminalHandle();
  char Reply[32];
  int Len = 0;
  while (Len < static_cast<int>(sizeof Reply) - 1 && WaitForInput(Tty, Millis)) {
    if (KevaRead(Tty, Reply + Len, 1) != 1) return false;
    if (Reply[Len++] == 'R') break;
  }
  Reply[Len] = 0;
  const char* P = Reply;
  while (*P && *P != '\x1b') ++P;
  if (*P++ != '\x1b' || *P++ != '[') return false;
  Row = Digits(P);
  if (*P++ != ';') return false;
  Col = Digits(P);
  return *P == 'R';
}

}  // namespace

bool TakeLateCursorReply() {
  if (RepliesOwed == 0) return false;
  --RepliesOwed;
  return true;
}

void ForgetCursorReplies() {
  RepliesOwed = 0;
}

void DropLateCursorReplies() {
  int Row, Col;
  while (RepliesOwed > 0 && InKeyMode() && ReadCursorReply(LateReplyMillis, Row, Col))
    --RepliesOwed;
  RepliesOwed = 0;
}

}  // namespace runtime::linux

namespace runtime::sys {

using namespace runtime::linux;

// Without a terminal the messages go to standard error, and what cannot be
// written there is dropped: a closed or full standard error does not stop
// the work.
uint8_t WriteScreen(const char* S, int Len) {
  int Fd = TerminalHandle() >= 0 ? TerminalHandle() : 2;
  while (Len > 0) {
    long N = KevaWrite(Fd, S, static_cast<unsigned long>(Len));
    if (N > 0) {
      S += N;
      Len -= static_cast<int>(N);
    } else if (N == -EINTR) {
      CheckBreak();  // a terminal that holds its output back (Ctrl-S) still hears Ctrl-C
    } else if (TerminalHandle() < 0) {
      return 0;
    } else if (N < 0) {
      return CodeOfResult(N, nullptr);
    }
  }
  return 0;
}

// Joined to the text that follows, so that a rewrite is one write.
void MoveCursor(uint8_t X, uint8_t Y) {
  char Seq[12];
  int Len = 0;
  Seq[Len++] = '\x1b';
  Seq[Len++] = '[';
  const uint8_t Place[] = {Y, X};
  for (uint8_t V : Place) {
    if (V >= 100) Seq[Len++] = static_cast<char>('0' + V / 100);
    if (V >= 10) Seq[Len++] = static_cast<char>('0' + V / 10 % 10);
    Seq[Len++] = static_cast<char>('0' + V % 10);
    Seq[Len++] = ';';
  }
  Seq[Len - 1] = 'H';
  QueueScreenBytes(Seq, Len);
}

// A reply that comes after its time-out is read and dropped by the next
// request, by the key reader, or at the end of the program, so that it is
// never taken for this request's answer nor left for the shell.
bool AskCursor(uint8_t& X, uint8_t& Y) {
  if (!CanAskTerminal() || KevaWrite(TerminalHandle(), "\x1b[6n", 4) != 4) return false;
  ++RepliesOwed;
  int Row = 0, Col = 0;
  bool Got = false;
  // The replies come in order: the last one owed answers this request.
  while (RepliesOwed > 0 && (Got = ReadCursorReply(CursorReplyMillis, Row, Col))) --RepliesOwed;
  if (!Got || Row < 1 || Col < 1 || Row > 255 || Col > 255) return false;
  X = static_cast<uint8_t>(Col);
  Y = static_cast<uint8_t>(Row);
  return true;
}

}  // namespace runtime::sys
