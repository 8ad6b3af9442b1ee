// The self-extractor: greets, waits for a key, and rebuilds the original
// file from the KEVA data behind its own stored bytes; or, as its options
// say (options.h), lists or tests that data.
#include "runtime/cmdline.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "runtime/keyboard.h"
#include "runtime/startup.h"
#include "selfextract/buffers.h"
#include "selfextract/extract.h"
#include "selfextract/folder.h"
#include "selfextract/options.h"

using namespace runtime;
using namespace selfextract;

namespace {

constexpr uint8_t Esc = 27;

void Greet() {
  WriteLn();
  WriteLn("Keva Self-extracting file ! for " KEVA_PLATFORM_NAME);
  WriteLn();
}

/// The prompt, and the key; ESC ends the program.
void WaitForKey() {
  WriteLn("Press any key to start extraction.. ESC to abort");
  uint8_t Key = ReadKey();  // a two-code key continues on its first code, 0
  if (Key == Esc) {
    if (NoKeyCouldBeRead()) {
      BeginNotice();
      WriteLn("Error: No key can be read, nothing extracted !");
    }
    Halt(1);
  }
}

/// Opens the own file for reading: a running program's file cannot be
/// opened for writing here, and the self-extractor only reads it.
void OpenOwnFile() {
  ResetProgram(OwnFile);
}

}  // namespace

int main(int Argc, char** Argv) {
  Start(Argc, Argv);
  InPos = 0;
  OutCount = 0;
  ReadOptions();
  // A listing and a test are read by scripts: they greet nobody and wait
  // for no key, and what they say goes to standard output. -q says nothing
  // but errors and questions, so it waits for no key either.
  if (Given.List || Given.Test) SendMessages(Messages::ToOutput);
  if (Given.Quiet && !Given.List) SendMessages(Messages::Dropped);
  // The own file first: without /proc its name may be relative to the
  // folder the program was started in; and a folder's command is named in
  // the greeting. -l and -t make no folder.
  OpenOwnFile();
  LookForFolder();
  if (!Given.List && !Given.Test) {
    Greet();
    GreetCommand();
    if (!Given.NoWait && !Given.Quiet) WaitForKey();
  }
  if (Given.Folder && !Given.List && !Given.Test) EnterFolder(Given.Folder);
  Extract(ParamStr(0));
  Halt(0);
}
