// Fault injection for the programs' file layer: a program's main routine
// (built into the test with -Dmain=...) runs in a forked child whose
// runtime::Sys entries fail where a test says: the Nth read of the input, a
// write that comes up short, a create that fails with any errno. The parent
// gets the exit status, standard output, standard error, and how many bytes
// the output file accepted, and then checks what stays on disk.
//
// The child is a session of its own, so it has no terminal: its messages go
// to standard error and its key comes from standard input.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace faults {

/// The file-layer calls a fault can hit.
enum class Call { Open, Read, Write, Seek, Close, FStat, Unlink, Rename, Chmod, SetTime };

/// The files a program works on, by their part in the run.
enum class Target {
  Own,     ///< the program's own file ("/proc/self/exe")
  Input,   ///< the converter's KEVA file
  Output,  ///< the file the program creates (under its temporary name, then renamed)
};

inline constexpr int CallKinds = static_cast<int>(Call::SetTime) + 1;  ///< members of Call
inline constexpr int TargetKinds = 3;                                  ///< members of Target

struct Fault {
  Call On;
  Target At;
  int Nth = 1;      ///< which such call on that file fails, counted from 1
  int Errno = 0;    ///< the error it fails with (0 with Stores set: none)
  int Stores = -1;  ///< for a write: it stores this many bytes and says so
};

/// The paths the targets stand for. Own is the file opened in place of
/// "/proc/self/exe"; Input and Output are the names as the program uses them.
struct Files {
  std::string Own;
  std::string Input;
  std::string Output;
};

struct Outcome {
  int Status = -1;  ///< exit status; -1 when a signal ended the child
  std::string Stdout;
  std::string Stderr;                      ///< the screen, since there is no terminal
  uint64_t OutputStored = 0;               ///< bytes the output file accepted
  std::vector<bool> Fired;                 ///< per fault: whether its call came
  int Calls[CallKinds][TargetKinds] = {};  ///< calls made, by Call and Target

  /// How many calls On made on At, the failing ones included.
  int Count(Call On, Target At) const { return Calls[static_cast<int>(On)][static_cast<int>(At)]; }
};

using ProgramMain = int (*)(int Argc, char** Argv);

/// Runs Main with Args (Args[0] is the program's name) in Dir, with Stdin as
/// standard input, failing the calls that Faults name.
Outcome Run(ProgramMain Main, const std::vector<std::string>& Args, const std::string& Dir,
            const Files& Paths, const std::vector<Fault>& Faults, const std::string& Stdin = "");

/// The value of the length stamp Name compiled into this test program: where
/// its built-in copy of a program expects the bytes behind its own.
uint32_t StampValue(const std::string& Name);

/// Whether Folder holds a temporary file of the file layer (".keva...").
bool HasTemporaryFiles(const std::string& Folder);

/// "Runtime error NNN at XXXX:XXXX.\r\n" for Code, with the place blanked to
/// "XXXX:XXXX" in Line, so that lines compare whatever the place.
std::string BlankPlace(const std::string& Line);

/// The base name of the running test program: the name the run-time error's
/// words line starts with, as the programs run inside it.
std::string ThisProgram();
std::string RunTimeError(int Code);

}  // namespace faults
