#include "selfextract/folder.h"

#include "format/integrity.h"
#include "format/recordedname.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/foldertree.h"
#include "runtime/halt.h"
#include "runtime/shownname.h"
#include "selfextract/buffers.h"
#include "selfextract/counters.h"
#include "selfextract/decoder.h"
#include "selfextract/extract.h"
#include "selfextract/header.h"
#include "selfextract/membername.h"
#include "selfextract/options.h"
#include "selfextract/progress.h"
#include "selfextract/tarreader.h"
#include "selfextract/verify.h"
#include "selfextract/window.h"

namespace selfextract {

bool IntoFolder;

namespace {

constexpr uint32_t CommandMax = 4095;
char Command[CommandMax + 2];  ///< the command block: the command, then its length, then a 0
uint32_t CommandLen;

runtime::Text FolderName;  ///< NAME: the recorded name less ".tar"
bool Decoding;             ///< the progress line stands on the screen
bool RootSeen;             ///< the folder's own member has been read
bool StampRefused;
bool Existed;         ///< something stands at NAME, to be replaced
runtime::Handle Out;  ///< the file member being written

// What is made once every file and folder is there: the links (which must
// not stand in the way of a member) and the folders' modes and times
// (which their members would change). Each is its kind, mode, time, path
// and 0, target and 0, put below the one before it, so that they lie from
// LaterTop up in the reverse of the archive's order. The memory is the
// tree's (runtime/foldertree.h): pages the system backs only as they are
// written.
constexpr uint32_t LaterBytes = 64 << 20;
constexpr int LaterHead = 13;  ///< kind, mode and time before the path
char* Later;
char* LaterTop;

[[noreturn]] void Stop(const char* Why) {
  OutCount = 0;  // the bytes not yet read are dropped, not read from inside the reader
  if (Decoding) ClearProgressLine();
  runtime::BeginNotice();
  runtime::WriteLn(Why);
  runtime::Halt(1);
}

[[noreturn]] void Damaged() {
  Stop("Error: The keva data is damaged, nothing extracted !");
}

// A member's call of the folder's services: a member the tree cannot take
// as the archive says is damage, any other failure a run-time error.
void Made(uint8_t Code, const char* Path) {
  if (Code == runtime::sys::BadMember) Damaged();
  if (Code) {
    runtime::NoteDoing(runtime::Doing::Creating, Path);
    runtime::IOFailure(Code, RUNTIME_CALLER());
  }
}

// Writes the Len bytes at S as a name is shown (runtime/shownname.h), in
// pieces that end where a character does.
void WriteShown(const char* S, uint32_t Len) {
  while (Len) {
    uint32_t Piece = Len < runtime::TextMax ? Len : runtime::TextMax;
    while (Piece < Len && Piece > 1 && (uint8_t(S[Piece]) & 0xC0) == 0x80) --Piece;
    runtime::Text T;
    T.Len = static_cast<uint8_t>(Piece);
    __builtin_memcpy(T.Ch + 1, S, Piece);
    runtime::Write(runtime::ShownName(T));
    S += Piece;
    Len -= Piece;
  }
}

void WriteShown(const char* S) {
  uint32_t Len = 0;
  while (S[Len]) ++Len;
  WriteShown(S, Len);
}

// The two digits of N at To.
void PutTwo(char* To, uint32_t N) {
  To[0] = static_cast<char>('0' + N / 10);
  To[1] = static_cast<char>('0' + N % 10);
}

// " YYYY-MM-DD HH:MM ", in UTC, the date counted from the days since 1970 in
// eras of 400 years that begin on 1 March, so that a leap day ends its year
// (H. Hinnant's civil_from_days). A time before the first such era (1 March
// of the year 0) or after the year 9999 shows as 1970.
void WriteTime(int64_t Time) {
  constexpr uint64_t From = 719468 * 86400ull;  // 0000-03-01 00:00 to 1970
  uint64_t T = uint64_t(Time) + From;
  if (T > From + 253402300799) T = From;  // 9999-12-31 23:59:59
  uint32_t Secs = uint32_t(T % 86400);
  uint32_t Era = uint32_t(T / 86400 / 146097), Day = uint32_t(T / 86400 % 146097);
  uint32_t Year = (Day - Day / 1460 + Day / 36524 - Day / 146096) / 365;
  Day -= 365 * Year + Year / 4 - Year / 100;  // of the year from 1 March, 0 to 365
  uint32_t Month = (5 * Day + 2) / 153;       // from March, 0 to 11
  Year += Era * 400 + (Month >= 10);
  char Text[] = " YYYY-MM-DD HH:MM ";
  PutTwo(Text + 1, Year / 100);
  PutTwo(Text + 3, Year % 100);
  PutTwo(Text + 6, Month < 10 ? Month + 3 : Month - 9);
  PutTwo(Text + 9, Day - (153 * Month + 2) / 5 + 1);
  PutTwo(Text + 12, Secs / 3600);
  PutTwo(Text + 15, Secs / 60 % 60);
  runtime::Write(Text);
}

// -l: the member as tar tv shows it: mode, size, time, name (and target).
void ListMember() {
  char Mode[] = "-rwxrwxrwx";
  Mode[0] = Current.Kind == '5' ? 'd' : Current.Kind == '2' ? 'l' : '-';
  for (int I = 0; I < 9; ++I)
    if (!(Current.Mode & (0400 >> I))) Mode[I + 1] = '-';
  runtime::Write(Mode);
  runtime::Write(runtime::NumberText(Current.Size), 11);
  WriteTime(Current.Time);
  WriteShown(Current.Name);
  if (Current.Kind == '2') {
    runtime::Write(" -> ");
    WriteShown(Current.Target);
  }
  runtime::WriteLn();
}

// Keeps the current member, at Path, for the end.
void Defer(const char* Path) {
  if (!Later) {
    Later = runtime::sys::TreeMemory(LaterBytes);
    if (!Later) Made(runtime::ErrNotEnoughMemory, OutFile.Name);
    LaterTop = Later + LaterBytes;
  }
  uint32_t PathLen = 0, TargetLen = 0;
  while (Path[PathLen]) ++PathLen;
  while (Current.Target[TargetLen]) ++TargetLen;
  uint32_t Len = LaterHead + PathLen + TargetLen + 2;
  if (uint32_t(LaterTop - Later) < Len) BeyondLimit();
  char* To = LaterTop -= Len;
  To[0] = static_cast<char>(Current.Kind);
  __builtin_memcpy(To + 1, &Current.Mode, 4);
  __builtin_memcpy(To + 5, &Current.Time, 8);
  __builtin_memcpy(To + LaterHead, Path, PathLen + 1);
  __builtin_memcpy(To + LaterHead + PathLen + 1, Current.Target, TargetLen + 1);
}

// The links, then the folders' stamps, deepest first: a folder comes before
// its members in the archive, so the last one is stamped first.
void MakeLater() {
  for (int Pass = 0; Pass < 2; ++Pass)
    for (const char* E = LaterTop; E < Later + LaterBytes;) {
      const char* Path = E + LaterHead;
      const char* Target = Path;
      while (*Target++) {
      }
      const char* Next = Target;
      while (*Next++) {
      }
      uint32_t Mode;
      int64_t Time;
      __builtin_memcpy(&Mode, E + 1, 4);
      __builtin_memcpy(&Time, E + 5, 8);
      if (!Pass && E[0] == '2') Made(runtime::sys::MakeTreeLink(Path, Target, Time), Path);
      if (Pass && E[0] == '5')
        Made(runtime::sys::StampTreeFolder(Path, Mode, Time, StampRefused), Path);
      E = Next;
    }
}

// Whether the tree is built: not for -l and -t.
bool Building() {
  return !Given.List && !Given.Test;
}

bool InTemporary() {
  return (Folder & format::RecordInTemporary) && !Given.NoRun;
}

}  // namespace

void BeginMember() {
  if (Given.List) ListMember();
  bool IsFolder = Current.Kind == '5';
  const char* Path = PathBelow(Current.Name, FolderName, IsFolder);
  if (!Path ||
      (RootSeen ? !*Path : *Path || !IsFolder || !FolderStampHolds(Current.Mode, Current.Time)))
    Damaged();  // the folder itself first, once, as its record describes it
  RootSeen = true;
  if (!Building()) return;
  if (Current.Kind == '0') {
    Made(runtime::sys::CreateTreeFile(Path, Out), Path);
    return;
  }
  if (*Path && IsFolder) Made(runtime::sys::MakeTreeFolder(Path), Path);
  Defer(Path);
}

void MemberBytes(const uint8_t* From, uint32_t Count) {
  if (!Building()) return;
  runtime::CheckBreak();
  uint32_t Stored;
  uint8_t Code = runtime::sys::WriteTo(Out, From, Count, Stored);
  if (Code == 0 && Stored < Count) Code = runtime::ErrDiskFull;
  Made(Code, Current.Name);
}

void EndMember() {
  if (Building() && Current.Kind == '0')
    Made(runtime::sys::FinishTreeFile(Out, Current.Mode, Current.Time, StampRefused), Current.Name);
}

void TarDamaged() {
  Damaged();
}

void BeyondLimit() {
  Stop("Error: The folder exceeds a limit of this self-extractor, nothing extracted !");
}

// The command block, N bytes and N in two, ends where the record begins.
void LookForFolder() {
  int64_t KevaSize = runtime::FileSize(OwnFile) - StubSize();
  if (KevaSize < format::RecordSize || !(FolderFlags(KevaSize) & format::RecordHasCommand)) return;
  int64_t From = RecordAt > CommandMax + 2 ? RecordAt - CommandMax - 2 : 0;
  uint32_t Got;
  runtime::Seek(OwnFile, StubSize() + From);
  runtime::BlockRead(OwnFile, Command, uint32_t(RecordAt - From), Got);
  CommandLen = Got < 2 ? 0 : uint32_t(uint8_t(Command[Got - 2])) << 8 | uint8_t(Command[Got - 1]);
  if (!CommandLen || CommandLen + 2 > Got) Damaged();
  __builtin_memmove(Command, Command + Got - 2 - CommandLen, CommandLen + 2);
  for (uint32_t I = 0; I < CommandLen; ++I)
    if (!Command[I]) Damaged();
}

namespace {

// Label and the command, as a name is shown, on a line.
void WriteCommand(const char* Label) {
  runtime::Write(Label);
  WriteShown(Command, CommandLen);
  runtime::WriteLn();
}

}  // namespace

void GreetCommand() {
  if (CommandLen && !Given.NoRun)
    WriteCommand("Then it runs, in the folder: ");  // -x: nothing runs
}

void BeginFolder() {
  // NAME.tar is the recorded name; NAME is made, as one name in this folder.
  FolderName = OutName;
  int L = FolderName.Len - 4;
  bool Tar = L > 0 && FolderName.Ch[L + 1] == '.' && FolderName.Ch[L + 2] == 't' &&
             FolderName.Ch[L + 3] == 'a' && FolderName.Ch[L + 4] == 'r';
  FolderName.Len = static_cast<uint8_t>(L > 0 ? L : 0);
  OutName = FolderName;
  for (int I = 1; I <= FolderName.Len; ++I) Tar &= FolderName.Ch[I] != '/';
  if (!Tar || format::FaultOfName(FolderName) != format::NameFault::None)
    Refuse("Error: Unsafe file name in the keva file", true);
  runtime::Assign(OutFile, FolderName);
  if (Building()) {
    Existed = !InTemporary() &&
              runtime::sys::WhatStandsAt(OutFile.Name) != runtime::sys::Standing::Nothing;
    if (Existed && !Given.Replace &&
        (Given.KeepExisting || !runtime::sys::HasTerminal() || !MayReplace()))
      Refuse("Error: The folder exists", true);
    Made(runtime::sys::BeginTree(InTemporary()), OutFile.Name);
  }
  Decoding = !Given.List;
  IntoFolder = true;
}

void EndFolder(DecodeEnd End, int64_t KevaSize) {
  Decoding = false;
  if (End != DecodeEnd::Complete || !TarComplete() || !RootSeen) Damaged();
  // The header CRC goes on over the whole command block: the command, then its length.
  uint32_t Block = CommandLen ? CommandLen + 2 : 0;
  HeaderCrc = format::Crc32c(HeaderCrc, reinterpret_cast<const uint8_t*>(Command), Block);
  Command[CommandLen] = 0;  // for the shell; the length is no longer needed
  VerifyRecord(KevaSize, Block);
  if (Given.List) {
    if (CommandLen) WriteCommand("Command: ");
    runtime::WriteLn("Integrity record: yes, it holds");
    runtime::Halt(0);
  }
  if (Building()) {
    MakeLater();
    if (!InTemporary()) Made(runtime::sys::PlaceTree(OutFile.Name, Existed), OutFile.Name);
  }
  if (StampRefused) runtime::WriteLn("Warning: the recorded mode or time could not be set");
  runtime::WriteLn("done !");
  uint8_t Status = 0;
  if (CommandLen && Building() && !Given.NoRun)
    Made(runtime::sys::RunInTree(Command, Status), OutFile.Name);
  runtime::Halt(Status);
}

}  // namespace selfextract
