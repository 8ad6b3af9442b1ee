// The full path of the running program's own file, which DOS (3.0 and
// later) leaves in the environment block behind the variables: after the
// block's closing empty string, a word count of the strings that follow (1),
// then the path, as "C:\DIR\PROG.EXE". The command tail (cmdtail.h) comes
// out of the same program segment prefix here.
#pragma once

#include "runtime/text.h"

namespace dos {

constexpr int ProgramPathMax = 128;  ///< bytes DOS takes in a path, its NUL included

/// The program's path as a name for DOS, NUL-terminated; empty where DOS
/// gives none.
void ProgramPathName(char (&Path)[ProgramPathMax]);

/// The program's path as a text.
runtime::Text ProgramPath();

}  // namespace dos
