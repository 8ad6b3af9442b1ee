// The command line on DOS: the words of the command tail, and the program's
// own path from the environment block.
#include "runtime/cmdline.h"

#include "runtime/dos/cmdtail.h"
#include "runtime/dos/progpath.h"

namespace runtime {

// DOS hands over no argument vector: the tail is read where DOS left it.
void SetArguments(int, char**) {}

int ParamCount() {
  return dos::ArgumentCount(dos::CommandTail());
}

Text ParamStr(int N) {
  return N == 0 ? dos::ProgramPath() : dos::Argument(dos::CommandTail(), N);
}

// An argument of the tail fits a text whole: the tail holds 127 characters.
char* ParamWord(int N) {
  static char Word[dos::CommandTailSize];
  Text T = N < 1 ? Text{} : ParamStr(N);
  for (int I = 0; I < T.Len; ++I) Word[I] = static_cast<char>(T.Ch[I + 1]);
  Word[T.Len] = 0;
  return Word;
}

}  // namespace runtime
