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
int64_t RecordAt;
uint8_t Folder;

namespace {

// The data's last bytes, where the record is searched for; the decode is
// over by then (or, for -l, never starts), so OwnFile's position no longer
// matters.
uint8_t Tail[RecordTail];
int32_t TailLen;           ///< bytes Tail holds
int32_t At;                ///< where the record lies in Tail
RecordFields FolderStamp;  ///< the mode and time a folder's record gives the folder

// Reads the last RecordTail bytes of the KevaSize bytes of KEVA data (all
// of them when there are fewer; a header read whole means at least 3) into
// Tail, and judges the record they hold for a decode that consumed End
// bytes. A file that shrank since it was measured is read as far as it goes.
RecordCheck JudgeTail(int64_t KevaSize, uint64_t End, uint8_t Known = FolderRecordVersion) {
  TailLen = KevaSize < RecordTail ? int32_t(KevaSize) : RecordTail;
  runtime::Seek(OwnFile, StubSize() + KevaSize - TailLen);
  uint32_t CountRead;
  runtime::BlockRead(OwnFile, Tail, uint32_t(TailLen), CountRead);
  TailLen = int32_t(CountRead);
  return JudgeRecord(Tail, TailLen, uint64_t(KevaSize), End, HeaderCrc, DataCheck.Crc, At, Known);
}

}  // namespace

const char* RecordListing(int64_t KevaSize) {
  RecordCheck Kind = JudgeTail(KevaSize, NoDecode);
  return Kind == RecordCheck::Absent  ? "Integrity record: no"
         : Kind == RecordCheck::Newer ? "Integrity record: of a newer kind, not checked"
                                      : "Integrity record: yes";
}

uint8_t FolderFlags(int64_t KevaSize) {
  if (JudgeTail(KevaSize, NoDecode, RecordVersion) != RecordCheck::Newer) return 0;
  RecordAt = KevaSize - TailLen + At;
  FolderStamp = ReadRecord(Tail + At);
  return Folder = FolderFlagsOf(Tail + At);
}

bool FolderStampHolds(uint32_t Mode, int64_t Time) {
  return RecordDescribes(FolderStamp, Mode, Time);
}

void VerifyRecord(int64_t KevaSize, uint32_t Before) {
  RecordCheck Verdict = JudgeTail(KevaSize, uint64_t(KevaSize - Remaining) + Before,
                                  Folder ? FolderRecordVersion : RecordVersion);
  if (!FolderFlagsFit(Folder)) Verdict = RecordCheck::Version;
  if (Verdict == RecordCheck::Absent) return;
  if (Verdict > RecordCheck::Absent) {
    runtime::BeginNotice();
    runtime::Write("Error: The keva data is damaged (check failed)");
    // Standard output has had the bytes already; a file has not.
    runtime::WriteLn(OutFile.Name[0] ? ", nothing extracted !" : ", the output is wrong !");
    runtime::Halt(1);
  }
  if (At + RecordSize < TailLen)
    runtime::WriteLn("Warning: bytes after the integrity record are ignored");
  if (Verdict == RecordCheck::Newer) {
    runtime::WriteLn("Warning: the integrity record is of a newer kind, not checked");
    return;
  }
  RecordFields Fields = ReadRecord(Tail + At);
  runtime::sys::FileStamp Stamp = OutFile.Stamp;
  if (Fields.Flags & RecordHasMode) Stamp.Permissions = Fields.Mode;
  if (Fields.Flags & RecordHasTime) {
    Stamp.Timed = true;
    Stamp.Time = Fields.ModTime;
  }
  runtime::SetStamp(OutFile, Stamp);
}

}  // namespace selfextract
