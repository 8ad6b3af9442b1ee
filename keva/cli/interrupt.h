// Ctrl-C, SIGTERM or SIGHUP while an output file is being written removes that
// file, so that an interrupted run leaves no half-written output behind.
#ifndef KEVA_CLI_INTERRUPT_H_
#define KEVA_CLI_INTERRUPT_H_

#include <string>

namespace keva {

/// Installs the handlers; once, at the start.
void InstallInterruptCleanup();
/// From now on an interrupt removes path.
void RemoveOnInterrupt(const std::string& path);
/// From now on an interrupt removes nothing.
void KeepOnInterrupt();

}  // namespace keva

#endif  // KEVA_CLI_INTERRUPT_H_
