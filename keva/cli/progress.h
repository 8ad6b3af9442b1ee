// A progress line on standard error, for work that takes more than a moment,
// shown only when standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace keva {

struct Progress {
  bool enabled = false;  ///< standard error is a terminal and -q was not given
  std::string label;     ///< what is being worked on, printable
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastShown;
  bool shown = false;  ///< a line is on the screen
};

/// Starts the progress of one file.
Progress StartProgress(bool wanted, const std::string& label);
/// Shows done out of total, at most a few times a second and only after the
/// first second.
void ShowProgress(Progress& p, uint64_t done, uint64_t total);
/// Removes the line, if one was shown.
void EndProgress(Progress& p);

}  // namespace keva
