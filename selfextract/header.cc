#include "selfextract/header.h"

#include "format/header.h"
#include "format/recordedname.h"
#include "runtime/console.h"
#include "runtime/halt.h"
#include "runtime/keyboard.h"
#include "runtime/shownname.h"
#include "runtime/system.h"
#include "selfextract/bittext.h"
#include "selfextract/counters.h"
#include "selfextract/options.h"
#include "selfextract/verify.h"

namespace selfextract {

runtime::Text OutName;

namespace {

// The recorded name, as the screen shows it.
void WriteOutName() {
  runtime::Write(runtime::ShownName(OutName));
}

[[noreturn]] void SignatureError() {
  runtime::BeginNotice();
  runtime::WriteLn();
  runtime::Write("Error: Not a keva file !");
  runtime::Halt(1);
}

}  // namespace

void Refuse(const char* Reason, bool WithName) {
  runtime::BeginNotice();
  runtime::WriteLn();
  runtime::Write(Reason);
  if (WithName) {
    runtime::Write(", nothing extracted: ");
    WriteOutName();
  }
  runtime::WriteLn();
  runtime::Halt(1);
}

namespace {

// Why a name with Fault (recordedname.h) is refused; the faults of names the
// system would change come up only where it changes them.
const char* Refusal(format::NameFault Fault) {
  constexpr bool W = runtime::WindowsNames;
  return W && Fault == format::NameFault::Colon ? "Error: A colon in the file name"
         : W && Fault == format::NameFault::ChangedEnd
             ? "Error: A dot or blank ends a part of the file name"
         : W && Fault == format::NameFault::Device ? "Error: The file name is a device's"
         : Fault == format::NameFault::Folder      ? "Error: The keva file names a folder"
                                                   : "Error: Unsafe file name in the keva file";
}

// The next header byte, added to the header's CRC-32C: the record covers
// everything that decides what is rebuilt, and under which name.
uint8_t TakeHeaderByte() {
  uint8_t B = TakeByte();
  HeaderCrc = format::Crc32c(HeaderCrc, &B, 1);
  return B;
}

// The four size bytes spelled and joined, read as one 32-bit number.
uint32_t ReadOrigSize() {
  SizeBits BitText;
  for (int I = 0; I < 4; ++I) ByteToBits(TakeHeaderByte(), BitText);
  return BitsToLong(BitText);
}

}  // namespace

bool MayReplace() {
  runtime::Messages Before = runtime::BeginNotice();
  WriteOutName();
  runtime::Write(" exists. Replace it? [y/N] ");
  uint8_t Key = runtime::ReadKey();
  bool Yes = (Key | 0x20) == 'y';  // y or Y
  runtime::WriteLn(Yes ? "y" : "n");
  runtime::SendMessages(Before);
  return Yes;
}

namespace {

// A file at the recorded name is replaced with -o, or when the user says so
// at a terminal; without one, as ever, unless -n keeps it.
void KeepOrReplace() {
  if (Given.Replace || runtime::sys::WhatStandsAt(OutFile.Name) != runtime::sys::Standing::File)
    return;
  if (Given.KeepExisting || (runtime::sys::HasTerminal() && !MayReplace()))
    Refuse("Error: The file exists", true);
}

}  // namespace

void ReadHeader() {
  for (uint8_t Expected : format::Signature)
    if (TakeHeaderByte() != Expected) SignatureError();
  OrigSize = ReadOrigSize();
  uint8_t NameLen = TakeHeaderByte();
  OutName = runtime::Text{};
  for (int I = 0; I < NameLen; ++I) runtime::AppendChar(OutName, TakeHeaderByte());
  OutName.Len = static_cast<uint8_t>(format::UsedLength(OutName));
  MinLen = TakeHeaderByte();
}

void CreateOutFile() {
  if (format::NameFault Fault = format::FaultOfName(OutName); Fault != format::NameFault::None)
    Refuse(Refusal(Fault), true);
  runtime::Assign(OutFile, OutName);
  if (OutFile.Name[0] == 0 && runtime::sys::StandardOutputIsTerminal())
    Refuse("Error: The keva file names no file, and standard output is a terminal !", false);
  if (runtime::LeadsThroughLink(OutFile))
    Refuse("Error: A folder in the file name is a symbolic link", true);
  if (OutFile.Name[0]) KeepOrReplace();
  runtime::Rewrite<runtime::Folders::Beneath>(OutFile, 0666);
}

void Announce(const runtime::Text& OwnName) {
  runtime::Write(Given.Test ? "Testing " : "Decompressing ");
  runtime::Write(runtime::ShownName(OwnName));
  runtime::Write(" to ");
  WriteOutName();
  runtime::Write("  ");
}

}  // namespace selfextract
