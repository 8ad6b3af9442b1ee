// What every Linux program does first.
#include "runtime/startup.h"

#include <asm/unistd.h>

#include "runtime/cmdline.h"
#include "runtime/linux/kernel.h"
#include "runtime/linux/sys.h"
#include "runtime/linux/syscall.h"
#include "runtime/system.h"

namespace runtime {
namespace {

// A standard stream that is closed gets /dev/null in its place, so that no
// file the program opens takes its number: the rebuilt file must never
// receive the messages meant for standard error. Standard output gets it
// read-only, so a write there still fails as it would on a closed stream.
void KeepStandardStreamsOpen() {
  for (int Fd = 0; Fd <= 2; ++Fd)
    if (linux::Syscall(__NR_fcntl, Fd, 1 /* F_GETFD */) < 0)  // takes the lowest free number, Fd
      KevaOpenAt(linux::AtCurrentFolder, "/dev/null", Fd == 2 ? linux::OpenWrite : linux::OpenRead,
                 0);
}

}  // namespace

void Start(int Argc, char** Argv) {
  KeepStandardStreamsOpen();
  SetArguments(Argc, Argv);
  sys::OpenConsole();
}

}  // namespace runtime
