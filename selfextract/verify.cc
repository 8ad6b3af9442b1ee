#include "selfextract/verify.h"

#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "selfextract/buffers.h"
#include "selfextract/counters.h"
#include "selfextract/extract.h"
#include "selfextract/integrity.h"

namespace selfextract {

uint32_t HeaderCrc = 0;
Check DataCheck;

namespace {

// Reads the last RecordSize bytes of the KevaSize bytes of KEVA data into
// Tail; false when there are fewer. The decode is over, so OwnFile's
// position no longer matters.
bool ReadTail(uint8_t Tail[RecordSize], int64_t KevaSize) {
  if (KevaSize < RecordSize) return false;
  runtime::Seek(OwnFile, StubSize() + KevaSize - RecordSize);
  uint32_t CountRead;
  runtime::BlockRead(OwnFile, Tail, RecordSize, CountRead);
  return CountRead == RecordSize;
}

}  // namespace

bool HasRecord(int64_t KevaSize) {
  uint8_t Tail[RecordSize];
  return ReadTail(Tail, KevaSize) && RecordClaimsTail(Tail, static_cast<uint64_t>(KevaSize));
}

void VerifyRecord(int64_t KevaSize) {
  uint8_t Tail[RecordSize];
  if (!ReadTail(Tail, KevaSize)) return;
  uint64_t End = static_cast<uint64_t>(KevaSize - Remaining);
  RecordCheck Verdict =
      CheckRecord(Tail, End, static_cast<uint64_t>(KevaSize), HeaderCrc, DataCheck.Crc);
  if (Verdict == RecordCheck::Absent) return;
  if (Verdict != RecordCheck::Good) {
    runtime::BeginNotice();
    runtime::Write("Error: The keva data is damaged (check failed)");
    // Standard output has had the bytes already; a file has not.
    runtime::WriteLn(OutFile.Name[0] ? ", nothing extracted !" : ", the output is wrong !");
    runtime::Halt(1);
  }
  RecordFields Fields = ReadRecord(Tail);
  runtime::sys::FileStamp Stamp = OutFile.Stamp;
  if (Fields.Flags & RecordHasMode) Stamp.Permissions = Fields.Mode;
  if (Fields.Flags & RecordHasTime) {
    Stamp.Timed = true;
    Stamp.Time = Fields.ModTime;
  }
  runtime::SetStamp(OutFile, Stamp);
}

}  // namespace selfextract
