// The file services of the DOS run-time layer, on the INT 21h calls of
// doscalls.h. DOS's error numbers are the run-time codes as they stand. The
// host tests put a DOS of their own (fakedos.cc) in place of the calls, to
// fill a disk or fail a call.
//
// DOS has no links, so a file is never written through one; a new file is
// made under a temporary name beside its real one (tempfile.h). A name that
// came from a file was checked before (no drive, no root, no ".."), so its
// folders lie beneath the current one as they are given.
#include "runtime/dos/doscalls.h"
#include "runtime/dos/filetime.h"
#include "runtime/dos/tempfile.h"
#include "runtime/dos/terminate.h"
#include "runtime/errors.h"
#include "runtime/system.h"

namespace runtime::sys {
namespace {

constexpr uint32_t Chunk = 0xFE00;  // the most one DOS call moves: below 64 KB
constexpr uint32_t WriteBits = 0222;

bool IsSeparator(char C) {
  return C == '\\' || C == '/' || C == ':';
}

uint16_t ChunkOf(uint32_t Count) {
  return static_cast<uint16_t>(Count < Chunk ? Count : Chunk);
}

// Whether a device (CON, NUL, PRN ...) answers to Name: DOS finds devices
// in every folder and with any extension.
bool IsDevice(const char* Name) {
  uint16_t H, Info;
  if (dos::Open(Name, dos::ReadOnly, H) != 0) return false;
  bool Device = dos::DeviceInfo(H, Info) == 0 && (Info & dos::IsDevice);
  dos::Close(H);
  return Device;
}

// 0 when a new file may take Name's place: nothing is there, or a file not
// marked read-only. A folder (a name ending in a separator too), a device
// and a read-only file may not be replaced (5); a missing folder is 3.
uint8_t CheckReplaceable(const char* Name) {
  int Len = 0;
  while (Name[Len]) ++Len;
  if (Len == 0 || IsSeparator(Name[Len - 1]) || IsDevice(Name)) return ErrAccessDenied;
  uint16_t Attributes;
  uint8_t Code = dos::GetAttributes(Name, Attributes);
  if (Code == ErrFileNotFound) return 0;
  if (Code != 0) return Code;
  constexpr uint16_t Kept = dos::ReadOnlyAttribute | dos::VolumeAttribute | dos::FolderAttribute;
  return Attributes & Kept ? uint8_t{ErrAccessDenied} : uint8_t{0};
}

}  // namespace

uint8_t OpenExisting(const char* Name, uint8_t Mode, Handle& H) {
  return dos::Open(Name, static_cast<dos::OpenMode>(Mode <= 2 ? Mode : 2), H);
}

Handle StandardFile(int Which) {
  return static_cast<Handle>(Which);
}

uint8_t ReadFrom(Handle H, void* Buf, uint32_t Count, uint32_t& Got) {
  uint16_t N;
  uint8_t Code = dos::Read(H, Buf, ChunkOf(Count), N);
  Got = N;
  return Code;
}

// DOS stores what fits on a full disk and reports no error: the short count
// says it.
uint8_t WriteTo(Handle H, const void* Buf, uint32_t Count, uint32_t& Stored) {
  const uint8_t* From = static_cast<const uint8_t*>(Buf);
  Stored = 0;
  while (Stored < Count) {
    uint16_t Ask = ChunkOf(Count - Stored), Put;
    if (uint8_t Code = dos::Write(H, From + Stored, Ask, Put)) return Code;
    Stored += Put;
    if (Put < Ask) return 0;
  }
  return 0;
}

// DOS positions are 32 bits; the programs never ask for more.
uint8_t SeekTo(Handle H, int64_t Pos) {
  uint32_t At;
  return dos::Seek(H, static_cast<int32_t>(Pos), dos::FromStart, At);
}

// DOS tells the size by a seek to the end; the position is put back.
uint8_t SizeOf(Handle H, int64_t& Size) {
  uint32_t Here, End, Back;
  uint8_t Code = dos::Seek(H, 0, dos::FromHere, Here);
  if (Code == 0) Code = dos::Seek(H, 0, dos::FromEnd, End);
  if (Code == 0) Code = dos::Seek(H, static_cast<int32_t>(Here), dos::FromStart, Back);
  Size = Code == 0 ? End : 0;
  return Code;
}

uint8_t CloseFile(Handle H) {
  return dos::Close(H);
}

// One file has one full name, whichever way it was named.
bool SameFile(const char* A, const char* B) {
  char FullA[dos::TrueNameMax], FullB[dos::TrueNameMax];
  if (dos::TrueName(A, FullA) != 0 || dos::TrueName(B, FullB) != 0) return false;
  int I = 0;
  while (FullA[I] && FullA[I] == FullB[I]) ++I;
  return FullA[I] == FullB[I];
}

// A device the user named (NUL, CON ...: Folders::AsGiven) is written
// directly, never replaced; one in a name taken from a file is refused.
template <Folders How>
uint8_t BeginReplacement(const char* Name, Replacement& R, Handle& H) {
  R.Direct = How == Folders::AsGiven && IsDevice(Name);
  if (R.Direct) {
    uint8_t Code = dos::Open(Name, dos::WriteOnly, R.Handle);
    R.Direct = Code == 0;
    H = R.Handle;
    return Code;
  }
  if (uint8_t Code = CheckReplaceable(Name)) return Code;
  if (uint8_t Code = dos::CreateBeside(R, Name)) return Code;
  H = R.Handle;
  return 0;
}
template uint8_t BeginReplacement<Folders::AsGiven>(const char*, Replacement&, Handle&);
template uint8_t BeginReplacement<Folders::Beneath>(const char*, Replacement&, Handle&);

// The time goes with the handle and is set as DOS closes it; a file with no
// write permission is marked read-only once it has its name. A time or a
// mark that DOS refuses leaves the bytes in place: the run did not fail.
uint8_t FinishReplacement(Replacement& R, Handle, const FileStamp& Stamp, const char* Name,
                          bool& Refused) {
  Refused = false;
  if (R.Direct) {
    R.Direct = false;
    return dos::Close(R.Handle);
  }
  uint16_t Date, Time;
  Refused = Stamp.Timed && dos::DosTimeOf(Stamp.Time, Date, Time) &&
            dos::SetFileTime(R.Handle, Date, Time) != 0;
  if (uint8_t Code = dos::Commit(R, Name)) return Code;
  if ((Stamp.Permissions & WriteBits) == 0 && dos::SetAttributes(Name, dos::ReadOnlyAttribute))
    Refused = true;
  return 0;
}

void AbandonReplacement(Replacement& R, Handle) {
  if (R.Direct) dos::Close(R.Handle);
  R.Direct = false;
  dos::Discard(R);
}

Standing WhatStandsAt(const char* Name) {
  uint16_t Attributes;
  if (dos::GetAttributes(Name, Attributes) != 0) return Standing::Nothing;
  return Attributes & dos::FolderAttribute ? Standing::Folder : Standing::File;
}

bool LeadsThroughLink(const char*) {
  return false;  // DOS has no links
}

uint8_t MakeFolder(const char* Name) {
  uint8_t Code = dos::MakeFolder(Name);
  return Code == ErrAccessDenied ? 0 : Code;  // 5: it is there already
}

uint8_t ChangeFolder(const char* Name) {
  dos::KeepFolderOf(Name);  // put back as the program ends
  return dos::ChangeFolder(Name);
}

// Nothing ends a DOS program between its calls: a break is acted on at the
// next console write, key read or file call, and a critical error is
// answered "fail". So every way out passes Halt, which gives up the files
// being made (files.h), and nothing is left to do here.
void DiscardAllTemporaries() {}

}  // namespace runtime::sys
