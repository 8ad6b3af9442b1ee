#include "runtime/startup.h"

#include "runtime/cmdline.h"
#include "runtime/terminal.h"

namespace runtime {

void Start(int Argc, char** Argv) {
  SetArguments(Argc, Argv);
  InstallSignalHandlers();
  OpenTerminal();
}

}  // namespace runtime
