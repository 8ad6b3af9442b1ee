// Where folders cannot be built yet (Windows, DOS): a folder's KEVA file is
// refused before anything is made, with a message; the build links this in
// place of folder.cc.
#include "format/integrity.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "selfextract/buffers.h"
#include "selfextract/extract.h"
#include "selfextract/folder.h"
#include "selfextract/tarreader.h"
#include "selfextract/verify.h"

namespace selfextract {

bool IntoFolder;

void LookForFolder() {
  int64_t KevaSize = runtime::FileSize(OwnFile) - StubSize();
  if (KevaSize < format::RecordSize || !FolderFlags(KevaSize)) return;
  runtime::BeginNotice();
  runtime::WriteLn("Error: This self-extractor cannot extract folders, nothing extracted !");
  runtime::Halt(1);
}

void GreetCommand() {}

void BeginFolder() {}  // never reached: LookForFolder refused the file

void EndFolder(DecodeEnd, int64_t) {
  runtime::Halt(1);
}

void TakeTar(const uint8_t*, uint32_t) {}

}  // namespace selfextract
