#include "interrupt.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace keva {
namespace {

/// A path is at most this long on Linux (PATH_MAX), terminator included.
constexpr size_t kMaxPath = 4096;
/// The output being written, or an empty string. Set outside the handler
/// with the signals blocked, read inside it: no allocation in the handler.
char gOutput[kMaxPath];

void OnInterrupt(int sig) {
  if (gOutput[0] != '\0') unlink(gOutput);
  // End as the signal would have ended the program, so the caller sees it.
  signal(sig, SIG_DFL);
  raise(sig);
}

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

/// Runs set with the signals blocked, so the handler never sees half a path.
template <typename F>
void WithSignalsBlocked(F set) {
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : kSignals) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, &old);
  set();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void InstallInterruptCleanup() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

void RemoveOnInterrupt(const std::string& path) {
  WithSignalsBlocked([&] {
    size_t n = std::min(path.size(), kMaxPath - 1);
    std::memcpy(gOutput, path.data(), n);
    gOutput[n] = '\0';
  });
}

void KeepOnInterrupt() {
  WithSignalsBlocked([] { gOutput[0] = '\0'; });
}

}  // namespace keva
