#include "runtime/linux/terminal.h"

#include <asm/unistd.h>
#include <linux/errno.h>

#include "runtime/linux/kernel.h"
#include "runtime/linux/sys.h"
#include "runtime/linux/syscall.h"
#include "runtime/system.h"

namespace runtime::linux {
namespace {

int Tty = -1;
Termios Saved;
volatile int KeyMode = 0;
volatile int Break = 0;

long Ioctl(int Fd, unsigned long Request, void* Arg) {
  return Syscall(__NR_ioctl, Fd, static_cast<long>(Request), reinterpret_cast<long>(Arg));
}

void EnterKeyMode() {
  Termios Raw = Saved;
  Raw.Lflag &= ~(Icanon | Echo | EchoNl);
  Raw.Cc[Vmin] = 1;
  Raw.Cc[Vtime] = 0;
  if (Ioctl(Tty, TcSets, &Raw) == 0) KeyMode = 1;
}

// No SA_RESTART: a waiting key read wakes up on Ctrl-C.
void Handle(int Sig, SignalHandler Handler, unsigned long Flags) {
  SignalAction Act = ActionOf(Handler, Flags);
  Syscall(__NR_rt_sigaction, Sig, reinterpret_cast<long>(&Act), 0, 8);
}

// As Handle, unless the signal was ignored when the program started: nohup
// and shells without job control ask for that, and the program honours it.
// One call sets the handler and gives the old disposition, which an ignored
// signal gets back; the caller holds every signal blocked meanwhile, so none
// arrives in between.
void HandleUnlessIgnored(int Sig, SignalHandler Handler, unsigned long Flags) {
  SignalAction Act = ActionOf(Handler, Flags);
  SignalAction Old;
  if (Syscall(__NR_rt_sigaction, Sig, reinterpret_cast<long>(&Act), reinterpret_cast<long>(&Old),
              8) == 0 &&
      Old.Handler == SigIgnore)
    Syscall(__NR_rt_sigaction, Sig, reinterpret_cast<long>(&Old), 0, 8);
}

void Raise(int Sig) {
  Syscall(__NR_kill, Syscall(__NR_getpid), Sig);
}

void OnBreak(int) {
  Break = 1;
}

// Restores the terminal, removes the files being made, and lets the signal
// do what it does by default (the handler was reset on entry).
void OnTerminate(int Sig) {
  RestoreTerminal();
  sys::DiscardAllTemporaries();
  Raise(Sig);
}

// Ctrl-Z: the shell gets the terminal as it was; on resuming, key mode again.
void OnStop(int Sig) {
  int Was = KeyMode;
  RestoreTerminal();
  Handle(Sig, SigDefault, 0);
  Raise(Sig);
  Handle(Sig, OnStop, SaNoDefer);
  if (Was) EnterKeyMode();
}

// Every signal that ends a process by default and can be caught.
constexpr uint8_t Ending[] = {SigTerm,   SigHup,  SigQuit, SigPipe, SigAlrm, SigUsr1,  SigUsr2,
                              SigVtAlrm, SigProf, SigXcpu, SigAbrt, SigSegv, SigBus,   SigIll,
                              SigFpe,    SigSys,  SigTrap, SigIo,   SigPwr,  SigStkFlt};

void InstallSignalHandlers() {
  const uint64_t All = ~uint64_t{0};
  uint64_t Old;
  Syscall(__NR_rt_sigprocmask, SigBlock, reinterpret_cast<long>(&All), reinterpret_cast<long>(&Old),
          8);
  HandleUnlessIgnored(SigInt, OnBreak, 0);
  for (int Sig : Ending) HandleUnlessIgnored(Sig, OnTerminate, SaNoDefer | SaResetHand);
  for (int Sig = SigRtMin; Sig <= SigRtMax; ++Sig)
    HandleUnlessIgnored(Sig, OnTerminate, SaNoDefer | SaResetHand);
  // A file size limit (ulimit -f) then fails the write, which is a full
  // disk, instead of ending the program with the terminal left in key mode.
  Handle(SigXfsz, SigIgnore, 0);
  HandleUnlessIgnored(SigTstp, OnStop, SaNoDefer);
  Syscall(__NR_rt_sigprocmask, SigSetMask, reinterpret_cast<long>(&Old), 0, 8);
}

}  // namespace

int TerminalHandle() {
  return Tty;
}

bool InKeyMode() {
  return KeyMode != 0;
}

void RestoreTerminal() {
  if (!KeyMode) return;
  Ioctl(Tty, TcSets, &Saved);
  KeyMode = 0;
}

bool WaitForInput(int Fd, int Millis) {
  PollFd P = {Fd, PollIn, 0};
  for (;;) {
    long N = PollOne(&P, Millis);
    if (N >= 0) return N > 0;
    if (N != -EINTR || Break) return false;
  }
}

}  // namespace runtime::linux

namespace runtime::sys {

using namespace runtime::linux;

void OpenConsole() {
  InstallSignalHandlers();
  Tty = static_cast<int>(
      KevaOpenAt(AtCurrentFolder, "/dev/tty", OpenReadWrite | ONoCtty | OCloExec, 0));
  if (Tty < 0) return;
  // A job in the background leaves the terminal's settings to the foreground.
  int Group = 0;
  if (Ioctl(Tty, TiocGetPgrp, &Group) != 0 || Group != ProcessGroup() ||
      Ioctl(Tty, TcGets, &Saved) != 0)
    return;
  EnterKeyMode();
}

bool HasTerminal() {
  return Tty >= 0;
}

void ScreenSize(int& Rows, int& Cols) {
  WinSize W = {};
  if (Tty >= 0 && Ioctl(Tty, TiocGetWinSize, &W) == 0 && W.Rows > 0 && W.Cols > 0) {
    Rows = W.Rows;
    Cols = W.Cols;
  } else {
    Rows = 25;
    Cols = 80;
  }
}

bool StandardOutputIsTerminal() {
  Termios T;
  return Ioctl(1, TcGets, &T) == 0;
}

bool BreakPending() {
  return Break != 0;
}

void ClearBreak() {
  Break = 0;
}

void DropTypedKeys() {
  if (Tty >= 0) Syscall(__NR_ioctl, Tty, static_cast<long>(TcFlush), FlushInput);
  ForgetCursorReplies();
}

void CloseConsole() {
  DropLateCursorReplies();
  RestoreTerminal();
}

}  // namespace runtime::sys
