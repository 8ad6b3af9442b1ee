// What every DOS program does first: the arguments stay where DOS put them
// (cmdline.cc), so only the break handlers are installed.
#include "runtime/startup.h"

#include "runtime/system.h"

namespace runtime {

void Start(int, char**) {
  sys::OpenConsole();
}

}  // namespace runtime
