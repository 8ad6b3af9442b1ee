// What every program does first.
#pragma once

namespace runtime {

/// Keeps the arguments, installs the signal handlers and opens the terminal.
void Start(int Argc, char** Argv);

}  // namespace runtime
