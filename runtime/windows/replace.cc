// Files are never rewritten in place on Windows either. A new file is written
// under a temporary name in the folder of its real name, created exclusively
// (nothing that stands there is opened, a link included), and moved over the
// real name with MoveFileExW only when the run has completed; every other way
// out deletes it. So a failed run leaves every name as it was, a hard link at
// the name keeps the other name's bytes, and a symbolic link there is
// replaced rather than followed.
//
// The folders of a name that came from a file (Folders::Beneath) are looked
// at one by one from the current folder: one that is a symbolic link or a
// junction (a reparse point) is refused. That such a name stays in the
// current folder's tree is the name rule's to say, before a file is made:
// the self-extractor refuses a root, a drive, a colon, ".." and every part
// that ends in a dot or blank, which is all Windows reads as climbing out
// (".. ", "..."; selfextract/recordedname.h). Windows resolves the name
// again when the file is made: unlike Linux's openat walk, a folder swapped
// for a link in between is not seen.
//
// A name the user typed (Folders::AsGiven) stands for what it leads to: a
// device (NUL, CON, a pipe) is written directly, never replaced, and a file
// is replaced where it finally lies, so that a symbolic link there keeps
// leading to it (Wine shows a Unix link as the file it leads to).
//
// The stamp: the time with SetFileTime; of the permission bits only the
// owner's write bit has a Windows counterpart, so a stamp without it gives
// the file the read-only attribute (Windows has no umask to apply).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/errors.h"
#include "runtime/system.h"
#include "runtime/windows/errortable.h"
#include "runtime/windows/utf.h"

namespace runtime::sys {

using namespace runtime::windows;

namespace {

constexpr int MaxAtOnce = 4;      // files a program makes at the same time
constexpr int NameAttempts = 16;  // new names tried when one is taken
constexpr int TempNameLen = 13;   // ".keva" and eight hexadecimal digits
constexpr uint32_t OwnerWrite = 0200;
constexpr int64_t EpochIn1601 = 11644473600;  // seconds from 1601, where FILETIME counts, to 1970

// The temporary files not yet in place, for the control handler's thread.
Replacement* volatile Pending[MaxAtOnce];

bool IsSeparator(wchar_t C) {
  return C == L'\\' || C == L'/';
}

void Register(Replacement& R) {
  for (Replacement* volatile& Slot : Pending)
    if (!Slot) {
      Slot = &R;
      return;
    }
}

void Unregister(Replacement& R) {
  for (Replacement* volatile& Slot : Pending)
    if (Slot == &R) Slot = nullptr;
}

// Looks at each folder on the way to Name's last component, from the
// current folder down: 0 when all are folders, ErrPathNotFound when one is
// missing or no folder. Link is set when one is a reparse point.
uint8_t CheckFolders(wchar_t* Name, bool& Link) {
  Link = false;
  for (int I = 1; Name[I] != 0; ++I) {
    if (!IsSeparator(Name[I]) || IsSeparator(Name[I - 1])) continue;
    wchar_t Kept = Name[I];
    Name[I] = 0;
    DWORD Attributes = GetFileAttributesW(Name);
    Name[I] = Kept;
    if (Attributes == INVALID_FILE_ATTRIBUTES) return ErrPathNotFound;
    Link = (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (Link || !(Attributes & FILE_ATTRIBUTE_DIRECTORY)) return ErrPathNotFound;
  }
  return 0;
}

// 0 when a new file may take the place of Name: nothing stands there, or a
// file, or a link (replaced, not followed). A folder and a file marked
// read-only may not be replaced (5).
uint8_t CheckReplaceable(const wchar_t* Name) {
  DWORD Attributes = GetFileAttributesW(Name);
  if (Attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD Error = GetLastError();
    return Error == ERROR_FILE_NOT_FOUND ? 0 : CodeOfError(Error);
  }
  if (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) return 0;
  if (Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ErrAccessDenied;
  return 0;
}

// Puts ".keva" and eight hexadecimal digits that another run is unlikely to
// pick behind the folder part of R.Target: the processor's time-stamp
// counter (no system call needed) mixed with a count of the names tried.
void NewTempName(Replacement& R, int Folder) {
  static uint32_t Counter = 0;
  uint32_t Bits = static_cast<uint32_t>(__builtin_ia32_rdtsc()) * 2654435761u ^ ++Counter * 40503u;
  wchar_t* To = R.Temp + Folder;
  const wchar_t Prefix[] = L".keva";
  for (int I = 0; I < 5; ++I) To[I] = Prefix[I];
  for (int I = 0; I < 8; ++I, Bits >>= 4) To[5 + I] = L"0123456789abcdef"[Bits & 15];
  To[TempNameLen] = 0;
}

// Creates the temporary file beside R.Target. Others may delete it while it
// is open (the control handler's thread does, when the console closes).
uint8_t CreateTemporary(Replacement& R, Handle& H) {
  int Folder = 0;
  for (int I = 0; R.Target[I] != 0; ++I)
    if (IsSeparator(R.Target[I])) Folder = I + 1;
  if (Folder + TempNameLen >= WideNameMax) return ErrPathNotFound;
  for (int I = 0; I < Folder; ++I) R.Temp[I] = R.Target[I];
  DWORD Error = ERROR_FILE_EXISTS;
  for (int Attempt = 0; Error == ERROR_FILE_EXISTS && Attempt < NameAttempts; ++Attempt) {
    NewTempName(R, Folder);
    HANDLE F = CreateFileW(R.Temp, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (F != INVALID_HANDLE_VALUE) {
      Register(R);
      H = F;
      return 0;
    }
    Error = GetLastError();
  }
  R.Temp[0] = 0;
  // Every name tried was taken: as Linux reports it, access denied.
  return Error == ERROR_FILE_EXISTS ? uint8_t{ErrAccessDenied} : CodeOfError(Error);
}

void Discard(Replacement& R) {
  Unregister(R);
  if (R.Temp[0]) DeleteFileW(R.Temp);
  R.Temp[0] = 0;
}

// The modification time; the creation and access times are left as they are.
uint8_t SetTime(Handle H, int64_t Time) {
  uint64_t Ticks = static_cast<uint64_t>(Time + EpochIn1601) * 10000000u;
  FILETIME Written = {static_cast<DWORD>(Ticks), static_cast<DWORD>(Ticks >> 32)};
  return SetFileTime(H, nullptr, nullptr, &Written) ? 0 : CodeOfLastError();
}

// For a typed name that something answers to: true with H open for
// writing when it is a device; else R.Target becomes the file's final path,
// when it fits, and Len its length.
bool OpensDevice(Replacement& R, int& Len, Handle& H) {
  constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE F = CreateFileW(R.Target, 0, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (F == INVALID_HANDLE_VALUE) return false;
  bool Device = GetFileType(F) != FILE_TYPE_DISK;
  static wchar_t Final[WideNameMax];
  DWORD Got = Device ? 0 : GetFinalPathNameByHandleW(F, Final, WideNameMax, 0);
  CloseHandle(F);
  if (Got > 0 && Got < WideNameMax) {
    for (DWORD I = 0; I <= Got; ++I) R.Target[I] = Final[I];
    Len = static_cast<int>(Got);
  }
  if (!Device) return false;
  H = CreateFileW(R.Target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  R.Direct = H != INVALID_HANDLE_VALUE;
  return R.Direct;
}

}  // namespace

uint8_t BeginReplacement(const char* Name, Folders How, Replacement& R, Handle& H) {
  R.Temp[0] = 0;
  R.Direct = false;
  int Len = WideFromUtf8(Name, -1, R.Target, WideNameMax);
  if (Len <= 0) return ErrPathNotFound;
  if (How == Folders::AsGiven && OpensDevice(R, Len, H)) return 0;
  if (How == Folders::Beneath) {
    bool Link;
    if (uint8_t Code = CheckFolders(R.Target, Link)) return Code;
  }
  // A folder's name: a missing folder, or no file to make.
  if (IsSeparator(R.Target[Len - 1])) {
    DWORD Attributes = GetFileAttributesW(R.Target);
    bool Folder = Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
    return Folder ? ErrAccessDenied : ErrPathNotFound;
  }
  if (uint8_t Code = CheckReplaceable(R.Target)) return Code;
  return CreateTemporary(R, H);
}

uint8_t FinishReplacement(Replacement& R, Handle H, const FileStamp& Stamp, const char*,
                          bool& Refused) {
  Refused = false;
  if (R.Direct) {
    R.Direct = false;
    return CloseFile(H);
  }
  Refused = Stamp.Timed && SetTime(H, Stamp.Time) != 0;
  uint8_t Failure = CloseFile(H);
  bool ReadOnly = (Stamp.Permissions & OwnerWrite) == 0;
  if (Failure == 0 && ReadOnly && !SetFileAttributesW(R.Temp, FILE_ATTRIBUTE_READONLY)) {
    Refused = true;
    ReadOnly = false;
  }
  if (Failure == 0 && !MoveFileExW(R.Temp, R.Target, MOVEFILE_REPLACE_EXISTING))
    Failure = CodeOfLastError();
  if (Failure == 0) R.Temp[0] = 0;
  if (Failure != 0 && ReadOnly) SetFileAttributesW(R.Temp, FILE_ATTRIBUTE_NORMAL);
  Discard(R);
  return Failure;
}

void AbandonReplacement(Replacement& R, Handle H) {
  CloseHandle(H);
  R.Direct = false;  // a device: nothing to delete
  Discard(R);
}

bool LeadsThroughLink(const char* Name) {
  static wchar_t Wide[WideNameMax];
  bool Link = false;
  if (WideFromUtf8(Name, -1, Wide, WideNameMax) >= 0) CheckFolders(Wide, Link);
  return Link;
}

Standing WhatStandsAt(const char* Name) {
  static wchar_t Wide[WideNameMax];
  if (WideFromUtf8(Name, -1, Wide, WideNameMax) < 0) return Standing::Nothing;
  DWORD Attributes = GetFileAttributesW(Wide);
  if (Attributes == INVALID_FILE_ATTRIBUTES) return Standing::Nothing;
  return Attributes & FILE_ATTRIBUTE_DIRECTORY ? Standing::Folder : Standing::File;
}

void DiscardAllTemporaries() {
  for (Replacement* R : Pending)
    if (R && R->Temp[0]) DeleteFileW(R->Temp);
}

}  // namespace runtime::sys
