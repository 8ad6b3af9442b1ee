#include "selfextract/window.h"

#include <string.h>

namespace selfextract {

uint8_t Window[WindowSize];
int32_t WinPos = WindowStart;

void PrepareWindow() {
  memset(Window, WindowFill, sizeof Window);
  WinPos = WindowStart;
}

// Positions WinPos + 4095 down to WinPos are the slots from Slot(WinPos +
// 4095) up, in one run; they go to the run that ends at Slot(45905).
void ShiftWindow() {
  if (WinPos >= ShiftBelow) return;
  memcpy(Window + Slot(ShiftTo + ShiftLength - 1), Window + Slot(WinPos + ShiftLength - 1),
         ShiftLength);
  WinPos = ShiftTo;
}

}  // namespace selfextract
