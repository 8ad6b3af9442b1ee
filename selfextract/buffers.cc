#include "selfextract/buffers.h"

namespace selfextract {

runtime::File OwnFile;
runtime::File OutFile;

uint8_t InBuf[BlockSize + 1];
int32_t InPos = 0;
uint8_t OutBuf[BlockSize + 1];
int32_t OutCount = 0;

void ReadInBlock() {
  uint32_t CountRead;  // not used: ReadByte hands out positions whatever came
  runtime::BlockRead(OwnFile, InBuf + 1, BlockSize, CountRead);
  InPos = 0;
}

void WriteOutBlock() {
  runtime::BlockWrite(OutFile, OutBuf + 1, BlockSize);
  OutCount = 0;
}

void WriteOutRest() {
  if (OutCount > 0) runtime::BlockWrite(OutFile, OutBuf + 1, static_cast<uint32_t>(OutCount));
  OutCount = 0;
}

}  // namespace selfextract
