// What every Windows program does first.
#include "runtime/startup.h"

#include "runtime/cmdline.h"
#include "runtime/system.h"

namespace runtime {

void Start(int Argc, char** Argv) {
  SetArguments(Argc, Argv);
  sys::OpenConsole();
}

}  // namespace runtime
