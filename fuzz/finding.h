// How a fuzz target reports a finding: through the sanitizers' report
// channel, which stays open when libFuzzer closes the target's standard
// error (-close_fd_mask=2, which keeps the programs' screen output quiet),
// then abort() so that libFuzzer saves the input.
#pragma once

#include <sanitizer/common_interface_defs.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

namespace fuzzkit {

[[noreturn, gnu::format(printf, 1, 2)]] inline void Finding(const char* Format, ...) {
  char Message[512];
  va_list Args;
  va_start(Args, Format);
  vsnprintf(Message, sizeof Message, Format, Args);
  va_end(Args);
  __sanitizer_report_error_summary(Message);
  abort();
}

}  // namespace fuzzkit
