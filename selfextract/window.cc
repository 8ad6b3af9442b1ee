#include "selfextract/window.h"

#include <string.h>

namespace selfextract {

uint8_t Window[WindowSize];
int32_t WinPos = WindowStart;

void PrepareWindow() {
  memset(Window, WindowFill, sizeof Window);
  WinPos = WindowStart;
}

void ShiftWindow() {
  if (WinPos >= ShiftBelow) return;
  memcpy(Window + ShiftTo, Window + WinPos, ShiftLength);
  WinPos = ShiftTo;
}

}  // namespace selfextract
