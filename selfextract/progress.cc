#include "selfextract/progress.h"

#include "runtime/console.h"
#include "selfextract/buffers.h"
#include "selfextract/counters.h"
#include "selfextract/integerpercent.h"

namespace selfextract {

uint8_t SavedX = 1, SavedY = 1;
int32_t ProgressCount = 0;
uint32_t NextChange = 0;

namespace {

constexpr int ClearWidth = 63;  // blanks that wipe the line at the finish

// The least count above Done at which the percentage left is no longer
// Percent, the number PercentLeft gives for Done; OrigSize when it stays,
// since the decode ends there before any refresh. The percentage only
// falls as the count grows, so halving the range finds it.
uint32_t NextChangeAfter(uint32_t Done, int Percent) {
  uint32_t Low = Done, High = OrigSize;  // Low gives Percent, High does not
  if (PercentLeft(High, OrigSize) == Percent) return OrigSize;
  while (High - Low > 1) {
    uint32_t Mid = Low + (High - Low) / 2;
    if (PercentLeft(Mid, OrigSize) == Percent)
      Low = Mid;
    else
      High = Mid;
  }
  return High;
}

// With -q the console drops the line, as it drops every message.
void WriteProgressLine() {
  int Percent = PercentLeft(Written, OrigSize);
  runtime::Write(ProgressText(Percent));
  NextChange = NextChangeAfter(Written, Percent);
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
  WriteProgressLine();
}

void RefreshProgressLine() {
  if (Written >= NextChange) {
    SendWholeBlocks();
    runtime::GotoXY(SavedX, SavedY);
    WriteProgressLine();
  } else {
    runtime::CheckBreak();
  }
  ProgressCount = 0;
}

void ClearProgressLine() {
  SendWholeBlocks();
  runtime::GotoXY(SavedX, SavedY);
  runtime::Write(runtime::Text{}, ClearWidth);
  runtime::WriteLn();
}

}  // namespace selfextract
