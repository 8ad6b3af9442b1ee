// The command line on Linux: the words the shell passed, and the program's
// own path from /proc/self/exe.
#include <asm/unistd.h>

#include "runtime/cmdline.h"
#include "runtime/linux/syscall.h"
#include "runtime/linux/terminal.h"

// The environment: set by the start-up (start.cc, or hosted.cc under a C library).
extern "C" char** KevaEnvironment;

namespace runtime {
namespace {

int Count = 0;
char** Words = nullptr;

Text ProgramPath() {
  char Path[4096];
  long Len = linux::Syscall(__NR_readlink, reinterpret_cast<long>("/proc/self/exe"),
                            reinterpret_cast<long>(Path), sizeof Path - 1);
  if (Len > 0) {
    Path[Len] = 0;
    return TextOf(Path);
  }
  // No /proc: the name the program was started by.
  return Words && Words[0] ? TextOf(Words[0]) : Text{};
}

}  // namespace

void SetArguments(int Argc, char** Argv) {
  Count = Argc > 0 ? Argc - 1 : 0;
  Words = Argv;
}

int ParamCount() { return Count; }

Text ParamStr(int N) {
  if (N == 0) return ProgramPath();
  if (N < 0 || N > Count) return Text{};
  return TextOf(ParamWord(N));
}

char* ParamWord(int N) {
  static char None[1];
  return N < 1 || N > Count ? None : Words[N];
}

const char* linux::Environment(const char* Name) {
  for (char** V = KevaEnvironment; V && *V; ++V) {
    const char* P = *V;
    const char* N = Name;
    while (*N && *P == *N) ++P, ++N;
    if (*N == 0 && *P == '=') return P + 1;
  }
  return nullptr;
}

}  // namespace runtime
