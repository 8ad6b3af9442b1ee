// The command line: the words the shell passed, each a text of at most 255
// characters.
#pragma once

#include "runtime/text.h"

namespace runtime {

/// Keeps the arguments for ParamCount and ParamStr (on platforms whose
/// start-up hands them over this way).
void SetArguments(int Argc, char** Argv);

int ParamCount();

/// Argument N; an N beyond the count gives an empty text. Argument 0 is the
/// full path of the running program's own executable file.
Text ParamStr(int N);

/// Argument N (1 or more) whole, as the system gave it, where ParamStr cuts
/// it to 255 characters: a folder's name may be longer. An N beyond the
/// count gives "". The caller may change its characters.
char* ParamWord(int N);

}  // namespace runtime
