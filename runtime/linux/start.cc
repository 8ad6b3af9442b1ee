// Where a Linux program starts when no C library starts it: the processor's
// entry (runtime/linux/PROCESSOR/entry.cc) hands over the stack as the kernel
// left it, and KevaStart finds the arguments and the environment there, runs
// the static constructors, calls main, and ends the process with main's
// result.
#include "runtime/linux/sys.h"

extern "C" {
int main(int Argc, char** Argv);
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
char** KevaEnvironment;

[[noreturn, gnu::used]] void KevaStart(long* Stack) {
  int Argc = static_cast<int>(Stack[0]);
  char** Argv = reinterpret_cast<char**>(Stack + 1);
  KevaEnvironment = Argv + Argc + 1;
  for (void (**F)() = __init_array_start; F < __init_array_end; ++F) (*F)();
  KevaExit(main(Argc, Argv));
}
}
