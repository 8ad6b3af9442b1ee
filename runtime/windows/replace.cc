// Files are never rewritten in place on Windows either. The folder of the
// real name is opened first, and everything after happens relative to that
// open folder, through the native calls (ntdll), which take a folder handle
// as the root of a name: the new file is created there exclusively under a
// temporary name (nothing that stands there is opened, a link included),
// and renamed over the real name in the same folder only when the run has
// completed. A folder that is swapped for another, or for a link, after it
// was opened changes nothing: the handle is the folder, wherever it now
// stands, and while it is held Windows lets nobody rename or remove it
// (it is shared for reading and writing, not for deletion). So a failed
// run leaves every name as it was, a hard link at the name keeps the other
// name's bytes, and a symbolic link there is replaced rather than followed.
//
// The temporary file is marked for deletion as it is made, and the mark is
// taken off just before the rename: every other way out, a run-time error,
// a break, the console closed or the process killed, removes it as its
// handle closes, with no list of files to clean up.
//
// The folders of a name that came from a file (Folders::Beneath) are opened
// one by one from the current folder, without following a reparse point
// (FILE_OPEN_REPARSE_POINT): one that is a symbolic link, a junction or a
// mounted volume is refused. Each folder opened is also looked up in its
// parent's listing, which must show it as a folder that is no reparse
// point and under the same file number: a system that follows a link even
// so (Wine does) is caught too. That such a name stays in the current
// folder's tree is the name rule's to say, before a file is made: the
// self-extractor refuses a root, a drive, a colon, ".." and every part that
// ends in a dot or blank (format/recordedname.h). A name the user gave
// (Folders::AsGiven) stands for what it leads to: a device (NUL, CON, a
// pipe) is written directly, never replaced, and a file is replaced where it
// finally lies, so that a symbolic link there keeps leading to it (Wine
// shows a Unix link as the file it leads to); the name is read as Windows
// reads it (GetFullPathNameW), and its folder opened as it stands.
//
// The stamp: the modification time; of the permission bits only the
// owner's write bit has a Windows counterpart, so a stamp without it gives
// the file the read-only attribute (Windows has no umask to apply).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

#include "runtime/errors.h"
#include "runtime/system.h"
#include "runtime/windows/errortable.h"
#include "runtime/windows/utf.h"

// Not in mingw-w64's winternl.h; only its type is taken.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID,
                                               PIO_STATUS_BLOCK, PVOID, ULONG,
                                               FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING,
                                               BOOLEAN);

namespace runtime::sys {

using namespace runtime::windows;

namespace {

constexpr int NameAttempts = 16;  // new names tried when one is taken
constexpr uint32_t OwnerWrite = 0200;
constexpr int64_t EpochIn1601 = 11644473600;  // seconds from 1601, where file times count, to 1970
constexpr NTSTATUS NameCollision =
    static_cast<NTSTATUS>(0xC0000035);  // STATUS_OBJECT_NAME_COLLISION

// Folders are opened to be walked and listed, and held so that nobody
// renames or removes them meanwhile.
constexpr ACCESS_MASK FolderAccess = FILE_TRAVERSE | FILE_LIST_DIRECTORY | SYNCHRONIZE;
constexpr ULONG FolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

wchar_t Wide[WideNameMax];  // the name as the system takes it

// The native calls, found in ntdll when first needed: the stored programs
// import from kernel32 alone, whose imports the packed program's loader
// fills in. In the order of NativeNames.
struct {
  decltype(&NtCreateFile) Create;
  decltype(&NtQueryDirectoryFile) List;
  decltype(&NtSetInformationFile) Set;
  decltype(&NtQueryInformationFile) Query;
  decltype(&RtlNtStatusToDosError) ErrorOf;
} Nt;
const char NativeNames[] =
    "NtCreateFile\0NtQueryDirectoryFile\0NtSetInformationFile\0NtQueryInformationFile\0"
    "RtlNtStatusToDosError";

bool FindNative() {
  if (Nt.ErrorOf) return true;
  HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
  const char* Name = NativeNames;
  for (size_t At = 0; At < sizeof Nt; At += sizeof(void*)) {
    void* Call = reinterpret_cast<void*>(GetProcAddress(Ntdll, Name));  // none from no module
    if (!Call) return false;
    __builtin_memcpy(reinterpret_cast<char*>(&Nt) + At, &Call, sizeof Call);
    while (*Name++) continue;
  }
  return true;
}

// The run-time code for a native call's status, through the Windows error
// number the system gives it.
uint8_t CodeOfStatus(NTSTATUS Status) {
  return CodeOfError(Nt.ErrorOf(Status));
}

bool IsSeparator(wchar_t C) {
  return C == L'\\' || C == L'/';
}

// Opens Name (Len units) in the open folder Dir.
NTSTATUS OpenIn(HANDLE Dir, const wchar_t* Name, int Len, ACCESS_MASK Access, ULONG Sharing,
                ULONG Disposition, ULONG Options, HANDLE& H) {
  UNICODE_STRING Text = {static_cast<USHORT>(Len * 2), static_cast<USHORT>(Len * 2),
                         const_cast<wchar_t*>(Name)};
  OBJECT_ATTRIBUTES Where = {};
  Where.Length = sizeof Where;
  Where.RootDirectory = Dir;
  Where.ObjectName = &Text;
  Where.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK Io;
  return Nt.Create(&H, Access, &Where, &Io, nullptr, FILE_ATTRIBUTE_NORMAL, Sharing, Disposition,
                   Options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
}

// What the open folder Dir lists under Name (Len units) now, the name
// itself and not what a link there leads to: its attributes and its file
// number. False when it lists nothing by that name. Windows keeps the name
// a handle is first listed for, whatever later calls ask: each folder
// handle here is listed once.
struct Entry {
  ULONG Attributes;
  LARGE_INTEGER Id;
};
bool Listed(HANDLE Dir, const wchar_t* Name, int Len, Entry& E) {
  union {
    FILE_ID_FULL_DIR_INFORMATION Info;
    char Room[sizeof(FILE_ID_FULL_DIR_INFORMATION) + 512];  // and a name of 255 units
  } Found;
  UNICODE_STRING Text = {static_cast<USHORT>(Len * 2), static_cast<USHORT>(Len * 2),
                         const_cast<wchar_t*>(Name)};
  IO_STATUS_BLOCK Io;
  if (Nt.List(Dir, nullptr, nullptr, nullptr, &Io, &Found, sizeof Found,
              FileIdFullDirectoryInformation, TRUE, &Text, TRUE) < 0)
    return false;
  E.Attributes = Found.Info.FileAttributes;
  E.Id = Found.Info.FileId;
  return true;
}

// Whether the open folder Dir lists Name (Len units) now as the open file
// H: under H's file number, and no reparse point. A reparse point opened
// as itself has a number of its own, so a folder that was a link when it
// was opened, or is one now, fails, and so does one that a system opened
// through a link (Wine does).
bool ListedAs(HANDLE Dir, const wchar_t* Name, int Len, HANDLE H) {
  LARGE_INTEGER Opened;  // FILE_INTERNAL_INFORMATION
  IO_STATUS_BLOCK Io;
  Entry Now;
  return Nt.Query(H, &Io, &Opened, sizeof Opened, FileInternalInformation) >= 0 &&
         Listed(Dir, Name, Len, Now) && !(Now.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         Now.Id.QuadPart == Opened.QuadPart;
}

// Opens the folder Name (Len units) of the open folder Dir, never through
// a reparse point: 0 and the folder in Next, ErrPathNotFound when it is
// missing, no folder, or a reparse point (Link), or another code.
uint8_t OpenFolderIn(HANDLE Dir, const wchar_t* Name, int Len, HANDLE& Next, bool& Link) {
  NTSTATUS Status = OpenIn(Dir, Name, Len, FolderAccess, FolderSharing, FILE_OPEN,
                           FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, Next);
  if (Status < 0) {
    uint8_t Code = CodeOfStatus(Status);
    return Code == ErrFileNotFound ? uint8_t{ErrPathNotFound} : Code;
  }
  Link = !ListedAs(Dir, Name, Len, Next);
  if (!Link) return 0;
  CloseHandle(Next);
  return ErrPathNotFound;
}

// Opens the folder Name as Windows reads the name, links followed: 0, or
// ErrPathNotFound when it is missing or no folder, or another code.
uint8_t OpenFolderNamed(const wchar_t* Name, HANDLE& Dir) {
  Dir = CreateFileW(Name, FolderAccess, FolderSharing, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  uint8_t Code = Dir == INVALID_HANDLE_VALUE ? CodeOfLastError() : 0;
  BY_HANDLE_FILE_INFORMATION Info;
  if (Code == 0 && (!GetFileInformationByHandle(Dir, &Info) ||
                    !(Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(Dir);
    Code = ErrPathNotFound;
  }
  if (Code) Dir = nullptr;
  return Code == ErrFileNotFound ? uint8_t{ErrPathNotFound} : Code;
}

// Opens the folders of Name one by one from the current folder; gives the
// last one open in Dir and the start of Name's last part in Leaf.
uint8_t WalkBeneath(const wchar_t* Name, HANDLE& Dir, int& Leaf, bool& Link) {
  Link = false;
  if (uint8_t Code = OpenFolderNamed(L".", Dir)) return Code;
  Leaf = 0;
  for (int I = 0; Name[I] != 0; ++I) {
    if (!IsSeparator(Name[I])) continue;
    const wchar_t* Part = Name + Leaf;
    int Len = I - Leaf;
    Leaf = I + 1;
    if (Len == 0 || (Len == 1 && Part[0] == L'.')) continue;
    HANDLE Next;
    uint8_t Code = OpenFolderIn(Dir, Part, Len, Next, Link);
    CloseHandle(Dir);
    Dir = Code ? nullptr : Next;
    if (Code) return Code;
  }
  return 0;
}

// Opens the folder of Name as Windows reads the name (drive-relative, a dot
// or blank at the end dropped, links followed); a device's name is no file
// to replace (5).
uint8_t OpenAsGiven(const wchar_t* Name, HANDLE& Dir, wchar_t*& Leaf) {
  static wchar_t Full[WideNameMax];
  DWORD Len = GetFullPathNameW(Name, WideNameMax, Full, nullptr);
  if (Len == 0) return CodeOfLastError();
  if (Len >= WideNameMax) return ErrPathNotFound;
  uint64_t Head;  // the first four units at once: a device is "\\.\NAME"
  __builtin_memcpy(&Head, Full, sizeof Head);
  if (Head == 0x005C002E005C005Cu) return ErrAccessDenied;
  Leaf = Full;
  for (DWORD I = 0; I < Len; ++I)
    if (IsSeparator(Full[I])) Leaf = Full + I + 1;
  wchar_t Kept = *Leaf;
  *Leaf = 0;  // the folder with its separator: a root keeps its own
  uint8_t Code = OpenFolderNamed(Full, Dir);
  *Leaf = Kept;
  return Code;
}

// 0 when a new file may take the place of R.Leaf: nothing stands there, or
// a file, or a link (replaced, not followed). A folder and a file marked
// read-only may not be replaced (5).
uint8_t CheckReplaceable(const Replacement& R) {
  Entry E;
  if (!Listed(R.Folder, R.Leaf, R.LeafLen, E) || (E.Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return 0;
  return E.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY) ? ErrAccessDenied : 0;
}

// Marks the open file H for deletion when its handle closes, or takes the
// mark off.
uint8_t MarkForDeletion(HANDLE H, bool Delete) {
  FILE_DISPOSITION_INFORMATION Disposition = {static_cast<BOOLEAN>(Delete)};
  IO_STATUS_BLOCK Io;
  NTSTATUS Status = Nt.Set(H, &Io, &Disposition, sizeof Disposition, FileDispositionInformation);
  return Status < 0 ? CodeOfStatus(Status) : 0;
}

// Sets the modification time (in 100 ns from 1601; 0 leaves it) and the
// attributes (0 leaves them) of the open file H.
bool SetBasics(HANDLE H, int64_t Ticks, ULONG Attributes) {
  FILE_BASIC_INFORMATION Basics = {};
  Basics.LastWriteTime.QuadPart = Ticks;
  Basics.FileAttributes = Attributes;
  IO_STATUS_BLOCK Io;
  return Nt.Set(H, &Io, &Basics, sizeof Basics, FileBasicInformation) >= 0;
}

// Renames the open file H over R.Leaf in R.Folder.
uint8_t RenameOver(const Replacement& R, HANDLE H) {
  int Len = R.LeafLen;
  union {
    FILE_RENAME_INFORMATION Info;
    char Room[sizeof(FILE_RENAME_INFORMATION) + sizeof R.Leaf];
  } To;
  To.Info.ReplaceIfExists = TRUE;
  To.Info.RootDirectory = R.Folder;
  To.Info.FileNameLength = static_cast<ULONG>(Len * 2);
  __builtin_memcpy(To.Info.FileName, R.Leaf, Len * 2);
  IO_STATUS_BLOCK Io;
  NTSTATUS Status = Nt.Set(H, &Io, &To, sizeof To, FileRenameInformation);
  return Status < 0 ? CodeOfStatus(Status) : 0;
}

// Puts ".keva" and eight hexadecimal digits that another run is unlikely to
// pick in R.Temp: the processor's time-stamp counter (no system call
// needed) mixed with a count of the names tried.
void NewTempName(Replacement& R) {
  static uint32_t Counter = 0;
  uint32_t Bits = static_cast<uint32_t>(__builtin_ia32_rdtsc()) * 2654435761u ^ ++Counter * 40503u;
  const wchar_t Prefix[] = L".keva";
  for (int I = 0; I < 5; ++I) R.Temp[I] = Prefix[I];
  for (int I = 0; I < 8; ++I, Bits >>= 4) R.Temp[5 + I] = L"0123456789abcdef"[Bits & 15];
  R.Temp[TempNameLen] = 0;
}

// Creates the temporary file in R.Folder, marked for deletion.
uint8_t CreateTemporary(Replacement& R, Handle& H) {
  NTSTATUS Status = NameCollision;
  for (int Attempt = 0; Status == NameCollision && Attempt < NameAttempts; ++Attempt) {
    NewTempName(R);
    Status = OpenIn(R.Folder, R.Temp, TempNameLen, GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                    FILE_CREATE, FILE_NON_DIRECTORY_FILE, H);
  }
  if (Status < 0) {
    R.Temp[0] = 0;
    // Every name tried was taken: as Linux reports it, access denied.
    return Status == NameCollision ? uint8_t{ErrAccessDenied} : CodeOfStatus(Status);
  }
  uint8_t Code = MarkForDeletion(H, true);
  if (Code) CloseHandle(H);  // the caller's Discard removes it by name
  return Code;
}

// For a typed name that something answers to: true with H open for
// writing when it is a device; else Wide becomes the file's final path, when
// it fits, so that the file is replaced where a link at the name leads.
bool OpensDevice(Handle& H) {
  constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE F = CreateFileW(Wide, 0, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (F == INVALID_HANDLE_VALUE) return false;
  bool Device = GetFileType(F) != FILE_TYPE_DISK;
  static wchar_t Final[WideNameMax];
  DWORD Got = Device ? 0 : GetFinalPathNameByHandleW(F, Final, WideNameMax, 0);
  CloseHandle(F);
  if (Got > 0 && Got < WideNameMax)
    for (DWORD I = 0; I <= Got; ++I) Wide[I] = Final[I];
  if (!Device) return false;
  H = CreateFileW(Wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  0, nullptr);
  return H != INVALID_HANDLE_VALUE;
}

// Removes the temporary file by its name, if it is still there, and closes
// R.Folder. Windows has removed the file as its handle closed; a system that
// removes a file by the name it had when it was opened (Wine) misses it
// while its folder stands elsewhere, and this is a second chance.
void Discard(Replacement& R) {
  HANDLE H;
  if (R.Temp[0] &&
      OpenIn(R.Folder, R.Temp, TempNameLen, DELETE | SYNCHRONIZE,
             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
             FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_DELETE_ON_CLOSE, H) >= 0)
    CloseHandle(H);
  if (R.Folder) CloseHandle(R.Folder);
  R.Folder = nullptr;
  R.Temp[0] = 0;
}

// The start that every name shares: the native calls found, the name as the
// system takes it in Wide.
uint8_t BeginWide(const char* Name, Replacement& R) {
  R.Temp[0] = 0;
  R.Folder = nullptr;
  R.Direct = false;
  if (!FindNative()) return ErrGeneralFailure;
  return WideFromUtf8(Name, -1, Wide, WideNameMax) <= 0 ? uint8_t{ErrPathNotFound} : 0;
}

// The end that every name shares, once R.Folder is open (Code 0): the
// temporary file made there for the last part, Leaf.
uint8_t BeginInFolder(uint8_t Code, const wchar_t* Leaf, Replacement& R, Handle& H) {
  if (Code) return Code;
  int Len = 0;
  for (; Leaf[Len]; ++Len) R.Leaf[Len] = Leaf[Len];
  R.Leaf[Len] = 0;
  R.LeafLen = Len;
  // A folder's name: there is no file to make.
  Code = Len == 0 ? uint8_t{ErrAccessDenied} : CheckReplaceable(R);
  if (Code == 0) Code = CreateTemporary(R, H);
  if (Code) Discard(R);
  return Code;
}

}  // namespace

template <Folders How>
uint8_t BeginReplacement(const char* Name, Replacement& R, Handle& H) {
  if (uint8_t Code = BeginWide(Name, R)) return Code;
  uint8_t Code;
  const wchar_t* Leaf;
  if constexpr (How == Folders::Beneath) {
    bool Link;
    int Start = 0;
    Code = WalkBeneath(Wide, R.Folder, Start, Link);
    Leaf = Wide + Start;
  } else {
    if (OpensDevice(H)) {
      R.Direct = true;
      return 0;
    }
    wchar_t* Given = Wide;
    Code = OpenAsGiven(Wide, R.Folder, Given);
    Leaf = Given;
  }
  return BeginInFolder(Code, Leaf, R, H);
}
template uint8_t BeginReplacement<Folders::AsGiven>(const char*, Replacement&, Handle&);
template uint8_t BeginReplacement<Folders::Beneath>(const char*, Replacement&, Handle&);

uint8_t FinishReplacement(Replacement& R, Handle H, const FileStamp& Stamp, const char*,
                          bool& Refused) {
  Refused = false;
  if (R.Direct) {  // a device: nothing to rename
    R.Direct = false;
    return CloseFile(H);
  }
  bool ReadOnly = (Stamp.Permissions & OwnerWrite) == 0;
  uint64_t Ticks = Stamp.Timed ? static_cast<uint64_t>(Stamp.Time + EpochIn1601) * 10000000u : 0;
  Refused = (Ticks || ReadOnly) && !SetBasics(H, Ticks, ReadOnly ? FILE_ATTRIBUTE_READONLY : 0);
  if (Refused) ReadOnly = false;
  uint8_t Failure = MarkForDeletion(H, false);
  if (Failure == 0) Failure = RenameOver(R, H);
  if (Failure == 0) R.Temp[0] = 0;
  if (Failure != 0) {
    if (ReadOnly) SetBasics(H, 0, FILE_ATTRIBUTE_NORMAL);  // a read-only file is not deleted
    MarkForDeletion(H, true);
  }
  uint8_t Closing = CloseFile(H);
  Discard(R);
  return Failure ? Failure : Closing;
}

void AbandonReplacement(Replacement& R, Handle H) {
  CloseHandle(H);
  R.Direct = false;  // a device: nothing to delete
  Discard(R);
}

bool LeadsThroughLink(const char* Name) {
  HANDLE Dir = nullptr;
  int Leaf = 0;
  bool Link = false;
  if (FindNative() && WideFromUtf8(Name, -1, Wide, WideNameMax) >= 0)
    WalkBeneath(Wide, Dir, Leaf, Link);
  if (Dir) CloseHandle(Dir);
  return Link;
}

Standing WhatStandsAt(const char* Name) {
  if (WideFromUtf8(Name, -1, Wide, WideNameMax) < 0) return Standing::Nothing;
  DWORD Attributes = GetFileAttributesW(Wide);
  if (Attributes == INVALID_FILE_ATTRIBUTES) return Standing::Nothing;
  return Attributes & FILE_ATTRIBUTE_DIRECTORY ? Standing::Folder : Standing::File;
}

// Nothing to do: a file being made is marked for deletion until it takes
// its name, so the system removes it as the program ends.
void DiscardAllTemporaries() {}

}  // namespace runtime::sys
