#include "selfextract/buffers.h"

#include <string.h>

namespace selfextract {

uint8_t InBuf[InBufSize + 1 + CopySlack];
int32_t InPos = 0;
uint8_t OutBuf[OutHistory + OutBufSize + 1 + CopySlack];
int32_t OutCount = 0;

namespace {

// Writes OutBuf's first Count positions and moves what follows them to
// position 1, with the OutHistory bytes before it.
void SendBlocks(int32_t Count) {
  SendOut(OutAt(1), static_cast<uint32_t>(Count));
  OutCount -= Count;
  memmove(OutBuf + 1, OutBuf + 1 + Count, static_cast<size_t>(OutHistory + OutCount));
}

}  // namespace

void WriteOutBlock() {
  SendBlocks(OutBufSize);
}

void SendWholeBlocks() {
  int32_t Whole = OutCount - OutCount % BlockSize;
  if (Whole > 0) SendBlocks(Whole);
}

void WriteOutRest() {
  if (OutCount > 0) SendOut(OutAt(1), static_cast<uint32_t>(OutCount));
  OutCount = 0;
}

}  // namespace selfextract
