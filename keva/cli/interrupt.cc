#include "keva/cli/interrupt.h"

#include <csignal>
#include <cstring>
#include <iterator>
#include <vector>

#include "keva/cli/folder_extract.h"
#include "runtime/system.h"

namespace keva {
namespace {

// Every signal that ends a process by default and can be caught, those of
// a fault (SEGV, BUS, ...) included: whatever ends keva, its partial output goes.
const int Endings[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                       SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT, SIGSEGV, SIGBUS,
                       SIGILL,  SIGFPE,  SIGSYS,    SIGTRAP, SIGIO,   SIGPWR,  SIGSTKFLT};

void OnEnding(int sig) {
  runtime::sys::DiscardAllTemporaries();
  DiscardFolderUnderWay();
  // End as the signal would have ended the program, so the caller sees it:
  // the handler is reset and the signal not blocked here (SA_RESETHAND,
  // SA_NODEFER), so it ends keva at once, a fault's with its core dump.
  raise(sig);
}

// A stack of its own for the handler, so that a stack overflow (SIGSEGV)
// still removes the partial output.
alignas(16) char gHandlerStack[64 * 1024];

}  // namespace

void InstallInterruptCleanup() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnEnding;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  stack_t stack = {};
  stack.ss_sp = gHandlerStack;
  stack.ss_size = sizeof gHandlerStack;
  sigaltstack(&stack, nullptr);
  std::vector<int> ending(std::begin(Endings), std::end(Endings));
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) ending.push_back(s);
  for (int s : ending) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &sa, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace keva
