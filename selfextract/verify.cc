#include "selfextract/verify.h"

#include "format/integrity.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "selfextract/buffers.h"
#include "selfextract/counters.h"
#include "selfextract/extract.h"

namespace selfextract {

uint32_t HeaderCrc = 0;
format::Check DataCheck;
int64_t RecordAt;
uint8_t Folder;

namespace {

// The data's last bytes, where the record is searched for; the decode is
// over by then (or, for -l, never starts), so OwnFile's position no longer
// matters.
uint8_t Tail[format::RecordTail];
int32_t TailLen;                   ///< bytes Tail holds
int32_t At;                        ///< where the record lies in Tail
format::RecordFields FolderStamp;  ///< the mode and time a folder's record gives the folder

// Reads the last RecordTail bytes of the KevaSize bytes of KEVA data (all
// of them when there are fewer; a header read whole means at least 3) into
// Tail, and judges the record they hold for a decode that consumed End
// bytes. A file that shrank since it was measured is read as far as it goes.
format::RecordCheck JudgeTail(int64_t KevaSize, uint64_t End,
                              uint8_t Known = format::FolderRecordVersion) {
  TailLen = KevaSize < format::RecordTail ? int32_t(KevaSize) : format::RecordTail;
  runtime::Seek(OwnFile, StubSize() + KevaSize - TailLen);
  uint32_t CountRead;
  runtime::BlockRead(OwnFile, Tail, uint32_t(TailLen), CountRead);
  TailLen = int32_t(CountRead);
  return format::JudgeRecord(Tail, TailLen, uint64_t(KevaSize), End, HeaderCrc, DataCheck.Crc, At,
                             Known);
}

}  // namespace

const char* RecordListing(int64_t KevaSize) {
  format::RecordCheck Kind = JudgeTail(KevaSize, format::NoDecode);
  return Kind == format::RecordCheck::Absent  ? "Integrity record: no"
         : Kind == format::RecordCheck::Newer ? "Integrity record: of a newer kind, not checked"
                                              : "Integrity record: yes";
}

uint8_t FolderFlags(int64_t KevaSize) {
  if (JudgeTail(KevaSize, format::NoDecode, format::RecordVersion) != format::RecordCheck::Newer)
    return 0;
  RecordAt = KevaSize - TailLen + At;
  FolderStamp = format::ReadRecord(Tail + At);
  return Folder = format::FolderFlagsOf(Tail + At);
}

bool FolderStampHolds(uint32_t Mode, int64_t Time) {
  return format::RecordDescribes(FolderStamp, Mode, Time);
}

void VerifyRecord(int64_t KevaSize, uint32_t Before) {
  format::RecordCheck Verdict =
      JudgeTail(KevaSize, uint64_t(KevaSize - Remaining) + Before,
                Folder ? format::FolderRecordVersion : format::RecordVersion);
  if (!format::FolderFlagsFit(Folder)) Verdict = format::RecordCheck::Version;
  if (Verdict == format::RecordCheck::Absent) return;
  if (Verdict > format::RecordCheck::Absent) {
    runtime::BeginNotice();
    runtime::Write("Error: The keva data is damaged (check failed)");
    // Standard output has had the bytes already; a file has not.
    runtime::WriteLn(OutFile.Name[0] ? ", nothing extracted !" : ", the output is wrong !");
    runtime::Halt(1);
  }
  if (At + format::RecordSize < TailLen)
    runtime::WriteLn("Warning: bytes after the integrity record are ignored");
  if (Verdict == format::RecordCheck::Newer) {
    runtime::WriteLn("Warning: the integrity record is of a newer kind, not checked");
    return;
  }
  format::RecordFields Fields = format::ReadRecord(Tail + At);
  runtime::sys::FileStamp Stamp = OutFile.Stamp;
  if (Fields.Flags & format::RecordHasMode) Stamp.Permissions = Fields.Mode;
  if (Fields.Flags & format::RecordHasTime) {
    Stamp.Timed = true;
    Stamp.Time = Fields.ModTime;
  }
  runtime::SetStamp(OutFile, Stamp);
}

}  // namespace selfextract
