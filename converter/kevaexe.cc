// KEVAEXE, the converter: writes a self-extracting file made of the stored
// self-extractor, which this program's own file carries behind the program
// from byte StubOffset on, followed by the bytes of a KEVA file. It looks
// inside neither.
#include <stdint.h>

#include "format/header.h"
#include "runtime/cmdline.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "runtime/shownname.h"
#include "runtime/stamp.h"
#include "runtime/startup.h"
#include "runtime/text.h"
#include "runtime/version.h"

using namespace runtime;

namespace {

// Length of the converter program's file; the stored self-extractor starts
// there. The build writes the real length in.
KEVA_LENGTH_STAMP(StubOffsetStamp, "StubOffset", 4556);

constexpr uint32_t BlockSize = 2048;  // bytes asked of every read of the copy
constexpr uint32_t ExecutablePermissions = 0777;

uint8_t CopyBuffer[BlockSize];
File Input;   // the KEVA file: opened once, read-only, so a pipe works too
File Source;  // this program's own file
File Output;

void WriteBanner() {
  WriteLn("KEVAEXE version " KEVA_VERSION " for " KEVA_PLATFORM_NAME ", by the KEVAEXE developers");
  WriteLn("This program converts KEVA compressed files to Selfextracting EXE files.");
  WriteLn();
}

void WriteUsage() {
  WriteLn("Usage KEVAEXE <infile (KEVA file)>   <outfile (EXE file)>");
  WriteLn();
  WriteLn("Example : KEVAEXE  hej.kv  hej.exe    (converts hej.kv to hej.exe(=SFX file) )");
}

/// Why a name from the command line cannot be used as it stands, or null.
/// An empty name would mean the terminal, and the file layer keeps 79
/// characters of a name: a longer one would name another file.
const char* NameProblem(const Text& Name) {
  if (Name.Len == 0) return "A file name is empty !";
  if (Name.Len > FileNameMax) return "A file name is longer than 79 characters !";
  for (int I = 1; I <= Name.Len; ++I)
    if (Name.Ch[I] == 0) return "A file name holds a character 0 !";
  return nullptr;
}

/// Opens the input for reading and keeps it open for the copy; gives the
/// code of a failure, which is only recorded, 0 for none. It is only read, so a read-only file, a
/// pipe or a process substitution works.
uint8_t InputOpens(const Text& Name) {
  SetIOChecking(false);
  FileMode = 0;
  Assign(Input, Name);
  Reset(Input);
  FileMode = 2;
  uint8_t Code = IOResult();
  SetIOChecking(true);
  return Code;
}

/// An input that is there but cannot be opened (a folder, no free handle,
/// no right to read it): the run-time error says which, in words.
[[noreturn, gnu::noinline]] void CannotOpenInput(uint8_t Code) {
  RunError(Code, RUNTIME_CALLER());
}

/// Whether the output name denotes the input or this program's own file,
/// which creating the output would empty before they are read.
bool OutputOverwritesSource(const Text& OutName) {
  Assign(Output, OutName);
  return SameFile(Output, Input) || IsProgramFile(Output);
}

void WriteError(const char* Reason) {
  WriteLn("ERROR !");
  WriteLn();
  WriteLn(Reason);
}

/// Copies the rest of From to Output in blocks, then closes From. Each
/// block is written without asking for the count written, so a block that
/// does not fit whole ends the run as a full disk (run-time error 101), and
/// the file layer may gather blocks into larger writes.
void CopyFrom(File& From) {
  uint32_t CountRead;
  do {
    BlockRead(From, CopyBuffer, BlockSize, CountRead);
    BlockWrite(Output, CopyBuffer, CountRead);
  } while (CountRead != 0);
  Close(From);
}

/// Whether the input begins with the KEVA signature; its bytes are taken from
/// the input (which may be a pipe), and written out again behind the stub.
bool InputIsKeva() {
  uint8_t Head[format::SignatureBytes];
  uint32_t Got;
  BlockRead(Input, Head, sizeof Head, Got);
  return Got == sizeof Head && __builtin_memcmp(Head, format::Signature, sizeof Head) == 0;
}

void WriteConvertingLine(const Text& InName, const Text& OutName) {
  Write("Converting [");
  Write(ShownName(InName));
  Write("] to [");
  Write(ShownName(OutName));
  WriteLn("]");
}

}  // namespace

int main(int Argc, char** Argv) {
  Start(Argc, Argv);
  WriteBanner();
  if (ParamCount() != 2) {
    WriteUsage();
    // Asked for the usage (no arguments), or called wrongly: a script must not see success.
    Halt(ParamCount() == 0 ? 0 : 2);
  }
  Text InName = ParamStr(1), OutName = ParamStr(2);
  const char* Problem = NameProblem(InName);
  if (!Problem) Problem = NameProblem(OutName);
  if (Problem) {
    WriteError(Problem);
    Halt(1);
  }
  if (uint8_t Code = InputOpens(InName)) {
    if (Code != ErrFileNotFound && Code != ErrPathNotFound) CannotOpenInput(Code);
    WriteError("Could not locate that file !");
    Halt(1);
  }
  if (!InputIsKeva()) {
    WriteError("That file is not a KEVA file !");
    Halt(1);
  }
  if (OutputOverwritesSource(OutName)) {
    WriteError("The output file would overwrite the input file or KEVAEXE itself !");
    Halt(1);
  }
  WriteConvertingLine(InName, OutName);

  ResetProgram(Source);  // for reading only: a running program's file
  Seek(Source, StubOffsetStamp.Value);
  Assign(Output, OutName);
  // Made beside its name and put in place at the close: a failed run leaves
  // an existing file of that name as it was.
  Rewrite(Output, ExecutablePermissions);
  CopyFrom(Source);
  BlockWrite(Output, format::Signature, format::SignatureBytes);  // read from the input already
  CopyFrom(Input);
  Close(Output);
  // The copy is whole and in place; a system that keeps no modes keeps it as it is.
  if (Output.StampRefused) WriteLn("Warning: the file's mode could not be set");
  WriteLn("Done !");
  Halt(0);
}
