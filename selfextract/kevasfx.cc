// The self-extractor's frame: greets and waits for a key.
#include "runtime/console.h"
#include "runtime/halt.h"
#include "runtime/keyboard.h"
#include "runtime/stamp.h"
#include "runtime/startup.h"

using namespace runtime;

namespace {

// Length of this program's stored file; its KEVA data starts there.
KEVA_LENGTH_STAMP(StubSizeStamp, "StubSize", 8850);

}  // namespace

int main(int Argc, char** Argv) {
  Start(Argc, Argv);
  WriteLn();
  WriteLn("Keva Self-extracting file ! for Linux terminals");
  WriteLn();
  WriteLn("Press any key to start extraction.. ESC to abort");
  if (ReadKey() == 27) Halt(1);
  Halt(StubSizeStamp.Value == 0 ? 2 : 0);
}
