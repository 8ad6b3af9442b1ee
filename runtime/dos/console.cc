// The screen and the keyboard of the DOS run-time layer: the BIOS text
// screen (screen.h), keys through INT 16h (keyboard.h), and the breaks
// (breaks.h). The screen is always there: messages never go to standard
// output, so redirection does not capture them, and the place of the cursor
// is asked of the BIOS.
#include "runtime/console.h"

#include "runtime/dos/breaks.h"
#include "runtime/dos/doscalls.h"
#include "runtime/dos/keyboard.h"
#include "runtime/dos/screen.h"
#include "runtime/system.h"

namespace runtime::sys {

void OpenConsole() {
  dos::InstallBreakHandlers();
}

bool HasTerminal() {
  return true;
}

uint8_t WriteScreen(const char* S, int Len) {
  dos::PutText(reinterpret_cast<const uint8_t*>(S), Len);
  return 0;
}

// At once: the text before it has been written already.
void MoveCursor(uint8_t X, uint8_t Y) {
  dos::SetCursor(X, Y);
}

bool AskCursor(uint8_t& X, uint8_t& Y) {
  dos::GetCursor(X, Y);
  return true;
}

void ScreenSize(int& Rows, int& Cols) {
  Rows = dos::ScreenRows();
  Cols = dos::ScreenCols();
}

bool StandardOutputIsTerminal() {
  uint16_t Info;
  constexpr uint16_t Console = dos::IsDevice | dos::ConsoleOutput;
  return dos::DeviceInfo(1, Info) == 0 && (Info & Console) == Console;
}

// Ctrl-C and Ctrl-Break come as keys through the BIOS and are recorded as
// a break, which ends the program here.
uint8_t ReadKey(bool& NoKey) {
  NoKey = false;
  uint8_t Key = dos::ReadKey();
  CheckBreak();
  return Key;
}

bool BreakPending() {
  return dos::BreakPending();
}

void ClearBreak() {
  dos::ClearBreak();
}

void DropTypedKeys() {
  dos::DropTypedKeys();
}

void CloseConsole() {
  dos::RestoreBreakHandlers();
}

}  // namespace runtime::sys
