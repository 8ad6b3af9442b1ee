#include "selfextract/header.h"

#include "runtime/console.h"
#include "runtime/halt.h"
#include "selfextract/bittext.h"
#include "selfextract/counters.h"
#include "selfextract/recordedname.h"

namespace selfextract {

runtime::Text OutName;

namespace {

constexpr uint8_t Signature[] = {0x4B, 0x56, 0x1A};  // "KV" and the DOS end-of-file mark

[[noreturn]] void SignatureError() {
  runtime::WriteLn();
  runtime::Write("Error: Not a keva file !");
  runtime::Halt(1);
}

[[noreturn]] void RefuseName() {
  runtime::WriteLn();
  runtime::Write("Error: Unsafe file name in the keva file, nothing extracted: ");
  runtime::Write(ShownName(OutName));
  runtime::WriteLn();
  runtime::Halt(1);
}

// The four size bytes spelled and joined, read as one 32-bit number.
uint32_t ReadOrigSize() {
  SizeBits BitText;
  for (int I = 0; I < 4; ++I) ByteToBits(TakeByte(), BitText);
  return BitsToLong(BitText);
}

}  // namespace

void ReadHeader() {
  for (uint8_t Expected : Signature)
    if (TakeByte() != Expected) SignatureError();
  OrigSize = ReadOrigSize();
  uint8_t NameLen = TakeByte();
  OutName = runtime::Text{};
  for (int I = 0; I < NameLen; ++I) runtime::AppendChar(OutName, TakeByte());
  MinLen = TakeByte();
}

void CreateOutFile() {
  if (!IsSafeName(OutName)) RefuseName();
  runtime::Assign(OutFile, OutName);
  runtime::Rewrite(OutFile, 0666, /*ReplaceLink=*/true);
}

void Announce(const runtime::Text& OwnName) {
  runtime::Write("Decompressing ");
  runtime::Write(ShownName(OwnName));
  runtime::Write(" to ");
  runtime::Write(ShownName(OutName));
  runtime::Write("  ");
}

}  // namespace selfextract
