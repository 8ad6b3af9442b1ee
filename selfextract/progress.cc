#include "selfextract/progress.h"

#include "runtime/console.h"
#include "selfextract/counters.h"
#include "selfextract/integerpercent.h"
#include "selfextract/options.h"

namespace selfextract {

uint8_t SavedX = 1, SavedY = 1;
int32_t ProgressCount = 0;

namespace {

constexpr int ClearWidth = 63;  // blanks that wipe the line at the finish
int ShownPercent = -1;          // the number on the screen, -1 before the first line

// With -q nothing of the line is written; the keyboard break is still
// heard where it would be.
void WriteProgressLine(int Percent) {
  if (Given.Quiet) return runtime::CheckBreak();
  runtime::Write(ProgressText(Percent));
  ShownPercent = Percent;
}

}  // namespace

// In integers, so that no platform needs floating point for it.
int PercentLeft(uint32_t Done, uint32_t Size) {
  return IntegerPercentLeft(Done, Size);
}

runtime::Text ProgressText(int Percent) {
  runtime::Text T = runtime::NumberText(static_cast<uint32_t>(Percent));
  runtime::Append(T, " %  left to decompress.  ");
  return T;
}

void SaveProgressPlace() {
  SavedX = runtime::WhereX();
  SavedY = runtime::WhereY();
}

void WriteFirstProgressLine() {
  ProgressCount = 0;
  WriteProgressLine(PercentLeft(Written, OrigSize));
}

void RefreshProgressLine() {
  int Percent = PercentLeft(Written, OrigSize);
  if (Percent != ShownPercent && !Given.Quiet) {
    runtime::GotoXY(SavedX, SavedY);
    WriteProgressLine(Percent);
  } else {
    runtime::CheckBreak();
  }
  ProgressCount = 0;
}

void ClearProgressLine() {
  if (Given.Quiet) return;
  runtime::GotoXY(SavedX, SavedY);
  runtime::Write(runtime::Text{}, ClearWidth);
  runtime::WriteLn();
}

}  // namespace selfextract
