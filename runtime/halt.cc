#include "runtime/halt.h"

#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/system.h"

namespace runtime {

void Halt(uint8_t Status) {
  AbandonUnfinishedFiles();
  sys::DiscardAllTemporaries();  // and a folder being built
  if (uint8_t Code = FlushAllFiles()) RunError(Code, RUNTIME_CALLER());
  sys::CloseConsole();
  sys::ExitProgram(Status);
}

void HaltAfterError(uint8_t Status) {
  AbandonUnfinishedFiles();
  sys::DiscardAllTemporaries();
  FlushAllFiles();
  sys::CloseConsole();
  sys::ExitProgram(Status);
}

}  // namespace runtime
