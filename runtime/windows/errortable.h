// The one table that maps Windows' error numbers (GetLastError) onto the
// run-time codes both programs report.
#pragma once

#include <stdint.h>

namespace runtime::windows {

/// The run-time code for the Windows error number Error.
uint8_t CodeOfError(uint32_t Error);

/// The run-time code for the calling thread's last error (GetLastError).
uint8_t CodeOfLastError();

}  // namespace runtime::windows
