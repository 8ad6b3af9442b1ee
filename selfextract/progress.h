// The progress line: directly below the announcement, the whole percentage
// of the original file still to be produced and " %  left to decompress.  ".
// It is written once before decoding, rewritten in place at the end of a
// group after more than 482 bytes since the last writing, and cleared with
// 63 blanks at the finish. A rewrite that loses a digit leaves the old
// line's last blank standing, as the line is never cleared in between.
#pragma once

#include <stdint.h>

#include "runtime/text.h"

namespace selfextract {

constexpr int32_t RefreshAfter = 482;  ///< bytes; the line is rewritten only above this

/// Column and row, from 1, of the line below the announcement.
extern uint8_t SavedX, SavedY;
/// Bytes handed to WriteByte since the progress line was last written.
extern int32_t ProgressCount;
/// The Written at which the line's number changes next, worked out when the
/// line is written; OrigSize when it stays to the end.
extern uint32_t NextChange;

/// P = 100 - (Done / Size) x 100 as double precision gives it, rounded half
/// up, worked out in integers (integerpercent.h). With Size 0 nothing is left
/// to do, so it is 0.
int PercentLeft(uint32_t Done, uint32_t Size);

/// The line's text for a percentage: the number without leading blanks, then
/// " %  left to decompress.  ".
runtime::Text ProgressText(int Percent);

/// Takes the cursor's place as SavedX, SavedY.
void SaveProgressPlace();

/// Sets ProgressCount to 0 and writes the line at the cursor.
void WriteFirstProgressLine();

/// Rewrites the line at SavedX, SavedY and sets ProgressCount to 0. The
/// text goes to the terminal only if its number differs from the one shown
/// (a terminal takes thousands of identical rewrites slowly): once Written
/// has reached the count at which the number changes, worked out when the
/// line was last written, so no percentage is formed in between. The whole
/// blocks of the rebuilt file go out first, so that a failing write shows
/// before the line; a keyboard break is noticed here either way.
void RefreshProgressLine();

/// The refresh test at the end of each complete group.
[[gnu::always_inline]] inline void ProgressStep() {
  if (ProgressCount > RefreshAfter) RefreshProgressLine();
}

/// Writes the whole blocks of the rebuilt file, then places the cursor at
/// SavedX, SavedY and writes 63 blanks and a line end.
void ClearProgressLine();

}  // namespace selfextract
