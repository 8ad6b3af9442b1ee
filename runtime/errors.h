// Run-time errors: the codes both programs report (each platform maps its
// own error numbers onto them in one table of its own), checked and
// unchecked I/O, and the run-time error message that ends a program.
#pragma once

#include <stdint.h>

namespace runtime {

/// The codes, as the original run-time reported them.
enum ErrorCode : uint8_t {
  ErrFileNotFound = 2,
  ErrPathNotFound = 3,
  ErrTooManyOpenFiles = 4,
  ErrAccessDenied = 5,
  ErrNotEnoughMemory = 8,
  ErrInvalidArgument = 12,  ///< a request the system cannot carry out as asked
  ErrDiskFull = 101,        ///< a write without a count stored fewer bytes than asked
  ErrFileNotOpen = 103,
  ErrWriteProtected = 150,  ///< 150 + device error 0
  ErrDriveNotReady = 152,   ///< 150 + device error 2
  ErrGeneralFailure = 162,  ///< 150 + device error 12: the device failed the transfer
};

/// Checked I/O (the normal mode) ends the program at a failure; unchecked
/// I/O only records the failure for IOResult.
void SetIOChecking(bool On);

/// The code of the first failure recorded under unchecked I/O since the last
/// query, 0 for none; the record is cleared.
uint8_t IOResult();

/// A file operation called from Caller failed with Code: ends the program
/// under checked I/O, otherwise records the code.
void IOFailure(uint8_t Code, const void* Caller);

/// What the program was doing when a run-time error came, for the line that
/// says it in words.
enum class Doing : uint8_t {
  Something,
  Opening,
  Creating,
  Reading,
  Writing,
  Positioning,
  Measuring,
  Closing,
  EnteringFolder,
  WritingScreen,
};

/// Notes what is being done, and to which file (Name may be null), for the
/// line after a run-time error message.
void NoteDoing(Doing What, const char* Name);

/// Writes "Runtime error NNN at XXXX:XXXX." on standard output and ends the
/// program with Code as its exit status. The place is Caller's offset in the
/// program image. Before it ends, one more line on the screen says in words
/// what failed: "report.exe: cannot create report.pdf: access denied (a
/// read-only file or folder?)", the line starting with the base name of
/// the program's own file.
[[noreturn]] void RunError(uint8_t Code, const void* Caller);

}  // namespace runtime

/// The address a run-time service returns to: the place a run-time error names.
#define RUNTIME_CALLER() __builtin_return_address(0)
