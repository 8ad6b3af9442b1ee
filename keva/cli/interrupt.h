// A signal that ends keva while an output file is being made removes that
// file, so that an interrupted run leaves no half-written output behind:
// the new file is made under a temporary name beside its real one and only
// takes the name when the work succeeds (runtime/linux/replace.h), so removing it
// leaves the name as it was.
#pragma once

namespace keva {

/// Installs the handlers, once, at the start: every signal that ends a
/// process by default removes the files being made, then ends keva as it
/// would have; a signal that was ignored when keva started stays ignored
/// (nohup, trap '' HUP). A file size limit (SIGXFSZ) is ignored, so that the
/// write that passes it fails and is reported.
void InstallInterruptCleanup();

}  // namespace keva
