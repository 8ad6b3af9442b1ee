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

}  // namespace runtime
