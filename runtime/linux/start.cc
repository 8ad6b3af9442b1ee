// Where a Linux program starts when no C library starts it: the processor's
// entry (runtime/linux/PROCESSOR/entry.cc) hands over the stack as the kernel
// left it, and KevaStart finds the arguments, the environment, the name the
// program was run by and the processor's features (the auxiliary vector's
// AT_EXECFN and AT_HWCAP) there, runs the
// static constructors, calls main, and ends the process with main's result.
#include "runtime/linux/sys.h"

extern "C" {
int main(int Argc, char** Argv);
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
char** KevaEnvironment;
const char* KevaExecName;
unsigned long KevaHardwareCaps;

[[noreturn, gnu::used]] void KevaStart(long* Stack) {
  int Argc = static_cast<int>(Stack[0]);
  char** Argv = reinterpret_cast<char**>(Stack + 1);
  KevaEnvironment = Argv + Argc + 1;
  // The auxiliary vector, pairs of a type and a value, follows the
  // environment's null; AT_EXECFN is 31, AT_HWCAP 16, the end 0.
  char** V = KevaEnvironment;
  while (*V) ++V;
  for (long* A = reinterpret_cast<long*>(V + 1); A[0] != 0; A += 2) {
    if (A[0] == 31) KevaExecName = reinterpret_cast<const char*>(A[1]);
    if (A[0] == 16) KevaHardwareCaps = static_cast<unsigned long>(A[1]);
  }
  for (void (**F)() = __init_array_start; F < __init_array_end; ++F) (*F)();
  KevaExit(main(Argc, Argv));
}
}
