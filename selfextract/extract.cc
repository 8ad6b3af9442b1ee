#include "selfextract/extract.h"

#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "runtime/shownname.h"
#include "runtime/stamp.h"
#include "runtime/system.h"
#include "selfextract/buffers.h"
#include "selfextract/counters.h"
#include "selfextract/decoder.h"
#include "selfextract/folder.h"
#include "selfextract/header.h"
#include "selfextract/options.h"
#include "selfextract/progress.h"
#include "selfextract/verify.h"
#include "selfextract/window.h"

namespace selfextract {
namespace {

// Length of this program's stored file, written in by the build.
KEVA_LENGTH_STAMP(StubSizeStamp, "StubSize", 8850);

// Clears the progress line and writes the bytes still waiting, as every run
// ends; then says how it ended. Only a complete file whose record, if it has
// one, holds takes the place of the recorded name: on every other ending the
// name keeps what it held.
void Finish(DecodeEnd End, int64_t KevaSize, bool Shown) {
  if (Shown) ClearProgressLine();
  WriteOutRest();
  if (BuildsFolders && IntoFolder) EndFolder(End, KevaSize);
  switch (End) {
    case DecodeEnd::Complete:
      VerifyRecord(KevaSize);
      runtime::Close(OutFile);  // the rebuilt file takes the recorded name now
      // The bytes are checked and in place: a mode or time refused is no reason to lose them.
      if (OutFile.StampRefused)
        runtime::WriteLn("Warning: the recorded mode or time could not be set");
      runtime::WriteLn("done !");
      return;
    case DecodeEnd::DataEnded:
      runtime::BeginNotice();
      runtime::WriteLn("Error: The keva data ends too early, the file is incomplete !");
      runtime::Halt(1);
    case DecodeEnd::Damaged:
      runtime::BeginNotice();
      runtime::WriteLn("Error: The keva data is damaged, the file is incomplete !");
      runtime::Halt(1);
  }
}

// One line of the listing: Label, then the text.
void ListLine(const char* Label, const runtime::Text& T) {
  runtime::Write(Label);
  runtime::Write(T);
  runtime::WriteLn();
}

// -l: what the KEVA data holds, from its header; nothing is written.
[[noreturn]] void List(int64_t KevaSize) {
  ListLine("Name: ", runtime::ShownName(OutName));
  ListLine("Original size: ", runtime::NumberText(OrigSize));
  ListLine("Keva data: ", runtime::NumberText(KevaSize > 0 ? KevaSize : 0));
  runtime::WriteLn(RecordListing(KevaSize));
  runtime::Halt(0);
}

// -t: the bytes go nowhere, a file that keeps none.
void OpenNowhere() {
  runtime::Assign(OutFile, runtime::TextOf(KEVA_NULL_DEVICE));
  runtime::FileMode = 1;
  runtime::Reset(OutFile);
}

}  // namespace

uint32_t StubSize() {
  return StubSizeStamp.Value;
}

void Extract(const runtime::Text& OwnName) {
  Remaining = runtime::FileSize(OwnFile) - StubSize();
  int64_t KevaSize = Remaining;
  runtime::Seek(OwnFile, StubSize());
  ReadHeader();
  if (BuildsFolders && Folder) {
    BeginFolder();
  } else if (Given.List) {
    List(KevaSize);
  } else if (Given.Test) {
    OpenNowhere();
  } else {
    CreateOutFile();
  }
  bool Shown = !(BuildsFolders && Folder && Given.List);  // a folder's listing is its members alone
  if (Shown) {
    Announce(OwnName);
    runtime::WriteLn();
    SaveProgressPlace();
  }
  Written = 0;
  PrepareWindow();
  StartCheck(DataCheck);
  if (Shown) {
    WriteFirstProgressLine();
  } else {
    NextChange = ~0u;  // no progress line
  }
  Finish(Decode(), KevaSize, Shown);
}

}  // namespace selfextract
