// Termination: every way out of a program passes here, so that waiting file
// bytes reach the disk and the terminal gets its settings back.
#pragma once

#include <stdint.h>

namespace runtime {

/// Ends the program with Status after writing the bytes still waiting in the
/// file layer (a failure there is a run-time error) and restoring the terminal.
[[noreturn]] void Halt(uint8_t Status);

/// Ends the program after a run-time error: writes what it can of the waiting
/// file bytes, restores the terminal, exits with Status.
[[noreturn]] void HaltAfterError(uint8_t Status);

}  // namespace runtime
