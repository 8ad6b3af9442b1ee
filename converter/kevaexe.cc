// KEVAEXE, the converter: writes a self-extracting file made of the stored
// self-extractor, which this program's own file carries behind the program
// from byte StubOffset on, followed by the bytes of a KEVA file. It looks
// inside neither.
#include <stdint.h>

#include "runtime/cmdline.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "runtime/stamp.h"
#include "runtime/startup.h"
#include "runtime/text.h"

using namespace runtime;

namespace {

// Length of the converter program's file; the stored self-extractor starts
// there. The build writes the real length in.
KEVA_LENGTH_STAMP(StubOffsetStamp, "StubOffset", 4556);

constexpr uint32_t BlockSize = 2048;  // bytes asked of every read of the copy
constexpr uint32_t ExecutablePermissions = 0777;

uint8_t CopyBuffer[BlockSize];
File Source;  // the input for its existence test, then this program's file, then the input
File Output;

void WriteBanner() {
  WriteLn("KEVAEXE version 1.02 for Linux terminals, by the KEVAEXE developers");
  WriteLn("This program converts KEVA compressed files to Selfextracting EXE files.");
  WriteLn();
}

void WriteUsage() {
  WriteLn("Usage KEVAEXE <infile (KEVA file)>   <outfile (EXE file)>");
  WriteLn();
  WriteLn("Example : KEVAEXE  hej.kv  hej.exe    (converts hej.kv to hej.exe(=SFX file) )");
}

/// Whether the input opens for reading and writing; a failure is only recorded.
bool InputOpens(const Text& Name) {
  SetIOChecking(false);
  Assign(Source, Name);
  Reset(Source);
  Close(Source);
  bool Opens = IOResult() == 0;
  SetIOChecking(true);
  return Opens;
}

/// Whether the output name denotes the input or this program's own file,
/// which creating the output would empty before they are read.
bool OutputOverwritesSource(const Text& InName, const Text& OutName) {
  Assign(Output, OutName);
  Assign(Source, InName);
  if (SameFile(Output, Source)) return true;
  AssignProgram(Source);
  return SameFile(Output, Source);
}

void WriteError(const char* Reason) {
  WriteLn("ERROR !");
  WriteLn();
  WriteLn(Reason);
}

/// Copies the rest of Source to Output in blocks, then closes Source. Each
/// block is written without asking for the count written, so a block that
/// does not fit whole ends the run as a full disk (run-time error 101), and
/// the file layer may gather blocks into larger writes.
void CopySource() {
  uint32_t CountRead;
  do {
    BlockRead(Source, CopyBuffer, BlockSize, CountRead);
    BlockWrite(Output, CopyBuffer, CountRead);
  } while (CountRead != 0);
  Close(Source);
}

void WriteConvertingLine(const Text& InName, const Text& OutName) {
  Write("Converting [");
  Write(InName);
  Write("] to [");
  Write(OutName);
  WriteLn("]");
}

}  // namespace

int main(int Argc, char** Argv) {
  Start(Argc, Argv);
  WriteBanner();
  if (ParamCount() != 2) {
    WriteUsage();
    Halt(0);
  }
  Text InName = ParamStr(1), OutName = ParamStr(2);
  if (!InputOpens(InName)) {
    WriteError("Could not locate that file !");
    Halt(1);
  }
  if (OutputOverwritesSource(InName, OutName)) {
    WriteError("The output file would overwrite the input file or KEVAEXE itself !");
    Halt(1);
  }
  WriteConvertingLine(InName, OutName);

  FileMode = 0;  // a running program's file opens for reading only
  AssignProgram(Source);
  Reset(Source);
  Seek(Source, StubOffsetStamp.Value);
  FileMode = 2;
  Assign(Output, OutName);
  Rewrite(Output, ExecutablePermissions);
  CopySource();

  Assign(Source, InName);
  Reset(Source);
  CopySource();
  Close(Output);
  WriteLn("Done !");
  Halt(0);
}
