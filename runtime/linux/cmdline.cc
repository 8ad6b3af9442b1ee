// The command line on Linux: the words the shell passed, and the program's
// own path from /proc/self/exe, or without /proc the name it was run by.
#include "runtime/cmdline.h"

#include <asm/unistd.h>

#include "runtime/linux/kernel.h"
#include "runtime/linux/terminal.h"

// The environment and the name the program was run by: set by the start-up
// (start.cc, or hosted.cc under a C library).
extern "C" char** KevaEnvironment;
extern "C" const char* KevaExecName;

namespace runtime {
namespace {

int Count = 0;
char** Words = nullptr;
constexpr char ProcSelfExe[] = "/proc/self/exe";

Text ProgramPath() {
  char Path[4096];
  long Len = linux::ReadLink(ProcSelfExe, Path, sizeof Path - 1);
  if (Len > 0) {
    Path[Len] = 0;
    return TextOf(Path);
  }
  // No /proc: the name the program was run by, as the kernel had it.
  return TextOf(linux::OwnFileName());
}

}  // namespace

void SetArguments(int Argc, char** Argv) {
  Count = Argc > 0 ? Argc - 1 : 0;
  Words = Argv;
}

int ParamCount() {
  return Count;
}

Text ParamStr(int N) {
  if (N == 0) return ProgramPath();
  if (N < 0 || N > Count) return Text{};
  return TextOf(ParamWord(N));
}

char* ParamWord(int N) {
  static char None[1];
  return N < 1 || N > Count ? None : Words[N];
}

const char* linux::OwnFileName() {
  // The name the kernel ran may be relative: it is used before -d changes
  // the folder (the self-extractor opens its own file first).
  bool Proc = linux::Reachable(ProcSelfExe) == 0;
  return Proc || !KevaExecName ? ProcSelfExe : KevaExecName;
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
