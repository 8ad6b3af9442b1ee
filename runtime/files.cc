#include "runtime/files.h"

#include "runtime/console.h"
#include "runtime/errors.h"

namespace runtime {

uint8_t FileMode = 2;

namespace {

#ifndef KEVA_DIRECT_TRANSFER
#define KEVA_DIRECT_TRANSFER FileBufferSize  // the platform's buffer is the bound
#endif
constexpr uint32_t DirectTransfer = KEVA_DIRECT_TRANSFER;
static_assert(DirectTransfer <= FileBufferSize, "a transfer that skips the buffer also fits it");

constexpr int MaxOpenFiles = 8;
File* OpenFiles[MaxOpenFiles];

void Register(File& F) {
  for (File*& Slot : OpenFiles)
    if (!Slot) {
      Slot = &F;
      return;
    }
}

void Unregister(File& F) {
  for (File*& Slot : OpenFiles)
    if (Slot == &F) Slot = nullptr;
}

// Every system call that moves file bytes is a point where a keyboard break
// ends the program, so Ctrl-C works during a long copy (an input that never
// ends); one that blocks is interrupted by the break and heard there.

// Writes all Count bytes unless the device fills up: Stored is the count
// written, fewer on a full device; the code of a failure the system reports.
uint8_t WriteAll(File& F, const uint8_t* Buf, uint32_t Count, uint32_t& Stored) {
  CheckBreak();
  uint8_t Code = sys::WriteTo(F.H, Buf, Count, Stored);
  F.SysPos += Stored;
  return Code;
}

// Sends the bytes waiting in F's write-behind buffer. A full device is
// failure 101: the bytes that fitted stay, the rest are dropped.
uint8_t FlushWrites(File& F) {
  if (F.Holds != Buffered::WriteBehind) return 0;
  uint32_t Stored;
  uint8_t Code = WriteAll(F, F.Buf, F.BufLen, Stored);
  if (Code == 0 && Stored < F.BufLen) Code = ErrDiskFull;
  if (Code != 0) NoteDoing(Doing::Writing, F.Name);  // whatever the call that sent them
  F.Holds = Buffered::Nothing;
  F.BufLen = 0;
  return Code;
}

// Gives back the read-ahead bytes not handed out, so that the system's file
// position is the caller's again.
uint8_t DropReadAhead(File& F) {
  if (F.Holds != Buffered::ReadAhead) return 0;
  uint32_t Unread = F.BufLen - F.BufPos;
  F.Holds = Buffered::Nothing;
  F.BufPos = F.BufLen = 0;
  if (Unread == 0) return 0;
  F.SysPos -= Unread;
  return sys::SeekTo(F.H, F.SysPos);
}

// Empties F's buffer whatever it holds; gives the failure code, 0 for none.
uint8_t Settle(File& F) {
  uint8_t Code = FlushWrites(F);
  uint8_t Other = DropReadAhead(F);
  return Code != 0 ? Code : Other;
}

// Common entry: notes what is done to F, for the words after a run-time
// error, and tests that F is open. Records failure 103 if it is not.
bool Ready(File& F, Doing What, const void* Caller) {
  NoteDoing(What, F.Name);
  if (F.Open) return true;
  IOFailure(ErrFileNotOpen, Caller);
  return false;
}

void Opened(File& F, Handle H, bool Standard) {
  F.H = H;
  F.Open = true;
  F.Standard = Standard;
  F.Holds = Buffered::Nothing;
  F.BufPos = F.BufLen = 0;
  F.SysPos = 0;
  Register(F);
}

// Takes F off the open files; gives its handle.
Handle Forget(File& F) {
  Unregister(F);
  Handle H = F.H;
  F.Open = false;
  F.Holds = Buffered::Nothing;
  F.BufPos = F.BufLen = 0;
  return H;
}

// Closes F if it is open, as Reset and Rewrite do before they open it anew.
// A file being made takes the place of its name, unless its last bytes
// failed: then it is given up.
uint8_t CloseQuietly(File& F) {
  if (!F.Open) return 0;
  uint8_t Code = FlushWrites(F);
  Handle H = Forget(F);
  if (!F.Made) return F.Standard ? Code : (Code ? Code : sys::CloseFile(H));
  F.Made = false;
  if (Code != 0) {
    sys::AbandonReplacement(F.Work, H);
    return Code;
  }
  return sys::FinishReplacement(F.Work, H, F.Stamp, F.Name, F.StampRefused);
}

// The name the file layer uses: Name's first 79 characters, ended by a
// character 0 if it holds one.
void CutName(char* To, const Text& Name) {
  int Len = 0;
  while (Len < Name.Len && Len < FileNameMax && Name.Ch[Len + 1] != 0) {
    To[Len] = static_cast<char>(Name.Ch[Len + 1]);
    ++Len;
  }
  To[Len] = 0;
}

}  // namespace

void Assign(File& F, const Text& Name) {
  CutName(F.Name, Name);
}

[[gnu::noinline]] void Reset(File& F) {
  const void* Caller = RUNTIME_CALLER();
  CloseQuietly(F);
  NoteDoing(Doing::Opening, F.Name);
  if (F.Name[0] == 0) return Opened(F, sys::StandardFile(0), true);
  Handle H;
  if (uint8_t Code = sys::OpenExisting(F.Name, FileMode, H)) return IOFailure(Code, Caller);
  Opened(F, H, false);
}

[[gnu::noinline]] void ResetProgram(File& F) {
  const void* Caller = RUNTIME_CALLER();
  CloseQuietly(F);
  __builtin_memcpy(F.Name, "its own file", 13);  // for the words after a run-time error
  NoteDoing(Doing::Opening, F.Name);
  Handle H;
  if (uint8_t Code = sys::OpenOwnFile(H)) return IOFailure(Code, Caller);
  Opened(F, H, false);
}

template <Folders How>
[[gnu::noinline]] void Rewrite(File& F, uint32_t Permissions) {
  const void* Caller = RUNTIME_CALLER();
  CloseQuietly(F);
  NoteDoing(Doing::Creating, F.Name);
  if (F.Name[0] == 0) return Opened(F, sys::StandardFile(1), true);
  Handle H;
  if (uint8_t Code = sys::BeginReplacement<How>(F.Name, F.Work, H)) return IOFailure(Code, Caller);
  F.Made = true;
  F.Stamp = sys::FileStamp{Permissions, false, 0};
  Opened(F, H, false);
}
template void Rewrite<Folders::AsGiven>(File& F, uint32_t Permissions);
template void Rewrite<Folders::Beneath>(File& F, uint32_t Permissions);

bool LeadsThroughLink(const File& F) {
  return sys::LeadsThroughLink(F.Name);
}

void SetStamp(File& F, const sys::FileStamp& Stamp) {
  F.Stamp = Stamp;
}

[[gnu::noinline]] void BlockRead(File& F, void* Buf, uint32_t Count, uint32_t& Result) {
  const void* Caller = RUNTIME_CALLER();
  Result = 0;
  if (!Ready(F, Doing::Reading, Caller)) return;
  if (uint8_t Code = FlushWrites(F)) return IOFailure(Code, Caller);
  uint8_t* To = static_cast<uint8_t*>(Buf);
  while (Result < Count) {
    if (F.Holds == Buffered::ReadAhead && F.BufPos < F.BufLen) {
      uint32_t Take = F.BufLen - F.BufPos;
      if (Take > Count - Result) Take = Count - Result;
      __builtin_memcpy(To + Result, F.Buf + F.BufPos, Take);
      F.BufPos += Take;
      Result += Take;
      continue;
    }
    // Large requests go straight to the caller's buffer; small ones refill ours.
    bool Direct = Count - Result >= DirectTransfer;
    uint32_t Got;
    CheckBreak();
    uint8_t Code = Direct ? sys::ReadFrom(F.H, To + Result, Count - Result, Got)
                          : sys::ReadFrom(F.H, F.Buf, FileBufferSize, Got);
    if (Code != 0) return IOFailure(Code, Caller);
    F.SysPos += Got;
    if (Got == 0) return;
    if (Direct) {
      Result += Got;
    } else {
      F.Holds = Buffered::ReadAhead;
      F.BufPos = 0;
      F.BufLen = Got;
    }
  }
}

[[gnu::noinline]] void BlockWrite(File& F, const void* Buf, uint32_t Count) {
  const void* Caller = RUNTIME_CALLER();
  if (!Ready(F, Doing::Writing, Caller) || Count == 0) return;
  if (uint8_t Code = DropReadAhead(F)) return IOFailure(Code, Caller);
  bool Direct = Count >= DirectTransfer;
  // The bytes held back go first, also before a transfer that skips the buffer.
  if (Direct || F.BufLen + Count > FileBufferSize)
    if (uint8_t Code = FlushWrites(F)) return IOFailure(Code, Caller);
  if (Direct) {
    uint32_t Stored;
    uint8_t Code = WriteAll(F, static_cast<const uint8_t*>(Buf), Count, Stored);
    if (Code == 0 && Stored < Count) Code = ErrDiskFull;
    if (Code != 0) IOFailure(Code, Caller);
    return;
  }
  __builtin_memcpy(F.Buf + F.BufLen, Buf, Count);
  F.BufLen += Count;
  F.Holds = Buffered::WriteBehind;
}

[[gnu::noinline]] void BlockWrite(File& F, const void* Buf, uint32_t Count, uint32_t& Result) {
  const void* Caller = RUNTIME_CALLER();
  Result = 0;
  if (!Ready(F, Doing::Writing, Caller) || Count == 0) return;
  // The count must be known now, so these bytes are not held back.
  if (uint8_t Code = Settle(F)) return IOFailure(Code, Caller);
  if (uint8_t Code = WriteAll(F, static_cast<const uint8_t*>(Buf), Count, Result))
    IOFailure(Code, Caller);
}

[[gnu::noinline]] void Seek(File& F, int64_t Pos) {
  const void* Caller = RUNTIME_CALLER();
  if (!Ready(F, Doing::Positioning, Caller)) return;
  if (uint8_t Code = Settle(F)) return IOFailure(Code, Caller);
  if (uint8_t Code = sys::SeekTo(F.H, Pos)) return IOFailure(Code, Caller);
  F.SysPos = Pos;
}

[[gnu::noinline]] int64_t FileSize(File& F) {
  const void* Caller = RUNTIME_CALLER();
  int64_t Size = 0;
  if (!Ready(F, Doing::Measuring, Caller)) return 0;
  uint8_t Code = FlushWrites(F);
  if (Code == 0) Code = sys::SizeOf(F.H, Size);
  if (Code != 0) IOFailure(Code, Caller);
  return Size;
}

[[gnu::noinline]] void Close(File& F) {
  const void* Caller = RUNTIME_CALLER();
  if (!Ready(F, Doing::Closing, Caller)) return;
  if (uint8_t Code = CloseQuietly(F)) IOFailure(Code, Caller);
}

bool SameFile(const File& A, const File& B) {
  // A standard stream is no named file.
  return A.Name[0] != 0 && B.Name[0] != 0 && sys::SameFile(A.Name, B.Name);
}

// Each folder on the way to Name is made in turn, from the first (a root, a
// drive or a folder there already is no failure: making it gives nothing, or
// a failure that a folder made after it takes back). Name is ended after
// each folder in turn, and given back as it was. When the folder cannot be
// entered, the failure is the first one since the last folder made: the one
// that left the rest missing.
[[gnu::noinline]] void EnterFolder(char* Name) {
  const void* Caller = RUNTIME_CALLER();
  NoteDoing(Doing::EnteringFolder, Name);
  uint8_t Code = 0;
  for (char* P = Name + 1; P[-1] != 0; ++P) {
    char C = *P;
    if (C != 0 && C != '/' && !(BackslashSeparates && C == '\\')) continue;
    *P = 0;
    uint8_t Made = sys::MakeFolder(Name);
    Code = Made == 0 ? 0 : Code != 0 ? Code : Made;
    *P = C;
  }
  if (uint8_t Entered = sys::ChangeFolder(Name)) IOFailure(Code != 0 ? Code : Entered, Caller);
}

bool IsProgramFile(const File& F) {
  return F.Name[0] != 0 && sys::IsOwnFile(F.Name);
}

uint8_t FlushAllFiles() {
  uint8_t First = 0;
  for (File* F : OpenFiles)
    if (F) {
      uint8_t Code = FlushWrites(*F);
      if (First == 0) First = Code;
    }
  return First;
}

void AbandonUnfinishedFiles() {
  for (File* F : OpenFiles)
    if (F && F->Made) {
      F->Made = false;
      sys::AbandonReplacement(F->Work, Forget(*F));
    }
}

}  // namespace runtime
