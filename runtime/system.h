// The services every platform gives the run-time layer. runtime/linux/,
// runtime/windows/ and runtime/dos/ each implement all of them, and the build
// picks the folder; everything in runtime/ above this seam is the same on
// every platform, and selfextract/ and converter/ never name one. A failure
// is given as a run-time code (errors.h), 0 for none: each platform maps its
// own errors onto the codes in one table of its own.
#pragma once

#include <stdint.h>

// The platform's own types and constants: runtime/linux/platform.h and the
// like, named by the build.
#include KEVA_PLATFORM_HEADER
#include "runtime/text.h"

namespace runtime {

/// How the folders of a name are found when a file is made under it.
enum class Folders : uint8_t {
  AsGiven,  ///< as the system finds them: a name the user typed
  Beneath,  ///< one at a time from the current folder, never through a
            ///< symbolic link (or junction) and never out of the current
            ///< folder's tree: a name that came from a file
};

}  // namespace runtime

namespace runtime::sys {

// Files ----------------------------------------------------------------------

/// Opens the existing file Name: Mode 0 to read, 1 to write, 2 both. A folder
/// at the name is no file (5).
uint8_t OpenExisting(const char* Name, uint8_t Mode, Handle& H);

/// Opens the running program's own file for reading, whatever its path.
uint8_t OpenOwnFile(Handle& H);

/// Standard input (0) or standard output (1).
Handle StandardFile(int Which);

/// Reads up to Count bytes in one call; Got is 0 at the end, no failure.
/// A call that a keyboard break interrupts is retried after CheckBreak.
uint8_t ReadFrom(Handle H, void* Buf, uint32_t Count, uint32_t& Got);

/// Writes the Count bytes unless the disk fills up: then Stored is fewer
/// than Count, and that is no failure here.
uint8_t WriteTo(Handle H, const void* Buf, uint32_t Count, uint32_t& Stored);

/// Positions H at byte Pos from the start; past the end is accepted.
uint8_t SeekTo(Handle H, int64_t Pos);

/// The size of H in bytes.
uint8_t SizeOf(Handle H, int64_t& Size);

uint8_t CloseFile(Handle H);

/// Whether the names A and B denote one file.
bool SameFile(const char* A, const char* B);

/// Whether Name denotes the running program's own file.
bool IsOwnFile(const char* Name);

// Files made beside their names ---------------------------------------------
// A new file is made under a temporary name in the folder of its real name,
// created exclusively and readable by its owner alone, and takes the real
// name's place only when it is finished; every other way out removes it.

/// Starts a file for Name, its folders found as How says. Refused: a folder,
/// a device and a file marked read-only at the name (5), a missing folder
/// (3). Each platform builds both ways.
template <Folders How>
uint8_t BeginReplacement(const char* Name, Replacement& R, Handle& H);

/// What a new file is given as it takes its name: permission bits (less the
/// umask; never set-user-ID, set-group-ID or sticky) and, when Timed, the
/// modification time in seconds since 1970.
struct FileStamp {
  uint32_t Permissions;
  bool Timed;
  int64_t Time;
};

/// Gives the new file its stamp, closes it and puts it in place of its name;
/// on failure it is removed and the name keeps what it held. A stamp that
/// the system refuses (a file system without modes, a time it will not set)
/// fails nothing: the file takes its name all the same, and Refused says so.
uint8_t FinishReplacement(Replacement& R, Handle H, const FileStamp& Stamp, const char* Name,
                          bool& Refused);

/// Gives the new file up: closed and removed.
void AbandonReplacement(Replacement& R, Handle H);

/// Whether a folder of Name is a symbolic link (found as Folders::Beneath does).
bool LeadsThroughLink(const char* Name);

/// What stands at Name itself (a symbolic link is a file here): nothing,
/// a folder, or a file of any other kind.
enum class Standing : uint8_t { Nothing, File, Folder };
Standing WhatStandsAt(const char* Name);

/// Makes the folder Name (its parent must exist); 0 when it is made or a
/// folder stands there already.
uint8_t MakeFolder(const char* Name);

/// Makes the folder Name the current folder.
uint8_t ChangeFolder(const char* Name);

/// Removes every new file not yet finished. Safe where a signal arrives.
void DiscardAllTemporaries();

// The screen and the keyboard --------------------------------------------------

/// Opens the console (the controlling terminal) at the start, installs the
/// handlers of the keyboard break and of the signals that end a program.
void OpenConsole();

/// Whether the program has a terminal; without one, messages go to standard
/// error and cursor moves are dropped.
bool HasTerminal();

/// Writes the bytes to the terminal, or to standard error without one (where
/// what cannot be written is dropped).
uint8_t WriteScreen(const char* S, int Len);

/// Moves the cursor to column X, row Y (from 1). It may be queued in front
/// of the text that follows (QueueScreenBytes), so that an update goes out
/// in one write.
void MoveCursor(uint8_t X, uint8_t Y);

/// Asks where the cursor is; false when the answer cannot be had.
bool AskCursor(uint8_t& X, uint8_t& Y);

/// The screen's size in character cells; 25 rows of 80 when unknown.
void ScreenSize(int& Rows, int& Cols);

/// Whether standard output is a terminal.
bool StandardOutputIsTerminal();

/// One key, as ReadKey gives it (keyboard.h); NoKey is set when no key could
/// be read (end of input, or an input that cannot be read) and ESC is given.
uint8_t ReadKey(bool& NoKey);

/// Whether Ctrl-C (or Ctrl-Break) has been pressed and not acted on; marks it acted on.
bool BreakPending();
void ClearBreak();

/// Drops the keys typed but not yet read.
void DropTypedKeys();

// The program ----------------------------------------------------------------

/// Puts the console back as it was found; once, as the program ends.
void CloseConsole();

[[noreturn]] void ExitProgram(uint8_t Status);

/// The place a run-time error names: Caller's offset in the program image.
uint32_t PlaceOf(const void* Caller);

/// Writes the run-time error message on standard output; a failure is ignored.
void WriteStandardOutput(const char* S, int Len);

}  // namespace runtime::sys
