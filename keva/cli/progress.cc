#include "keva/cli/progress.h"

#include <unistd.h>

#include <cstdio>

namespace keva {
namespace {

using Clock = std::chrono::steady_clock;
/// Work shorter than this shows no progress at all.
constexpr auto QuietStart = std::chrono::seconds(1);
/// The shortest time between two updates of the line.
constexpr auto RefreshEvery = std::chrono::milliseconds(250);

}  // namespace

Progress StartProgress(bool wanted, const std::string& label) {
  Progress p;
  p.enabled = wanted && isatty(STDERR_FILENO);
  p.label = label;
  p.start = Clock::now();
  return p;
}

void ShowProgress(Progress& p, uint64_t done, uint64_t total) {
  if (!p.enabled) return;
  auto now = Clock::now();
  if (now - p.start < QuietStart || (p.shown && now - p.lastShown < RefreshEvery)) return;
  int percent = total ? int(done * 100 / total) : 100;
  fprintf(stderr, "\rkeva: %s: %3d%%", p.label.c_str(), percent);
  fflush(stderr);
  p.lastShown = now;
  p.shown = true;
}

void EndProgress(Progress& p) {
  if (!p.shown) return;
  fprintf(stderr, "\r\033[K");  // back to the line's start, and clear it
  fflush(stderr);
  p.shown = false;
}

}  // namespace keva
