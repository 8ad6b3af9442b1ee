// The files at the two ends of the buffers: InBuf is read from the program's
// own file, the rebuilt bytes go to OutFile (or a folder's tar reader)
// through the data check. keva's
// -d and -t run the same buffers and decoder with ends of their own
// (keva/cli/sfx_decode.cc), so these two routines live apart.
#include "selfextract/buffers.h"
#include "selfextract/folder.h"
#include "selfextract/tarreader.h"
#include "selfextract/verify.h"

namespace selfextract {

runtime::File OwnFile;
runtime::File OutFile;

void ReadInBlock() {
  uint32_t CountRead;  // not used: ReadByte hands out positions whatever came
  runtime::BlockRead(OwnFile, InBuf + 1, InBufSize, CountRead);
  InPos = 0;
}

void SendOut(const uint8_t* From, uint32_t Count) {
  AddToCheck(DataCheck, From, Count);
  if (IntoFolder) return TakeTar(From, Count);
  runtime::BlockWrite(OutFile, From, Count);
}

}  // namespace selfextract
