#include "runtime/cmdline.h"

#include <limits.h>
#include <unistd.h>

namespace runtime {
namespace {

int Count = 0;
char** Words = nullptr;

Text ProgramPath() {
  char Path[PATH_MAX];
  ssize_t Len = readlink("/proc/self/exe", Path, sizeof Path - 1);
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
  return TextOf(Words[N]);
}

}  // namespace runtime
