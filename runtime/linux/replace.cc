#include "runtime/linux/replace.h"

#include <asm/unistd.h>
#include <linux/errno.h>

#include "runtime/linux/kernel.h"
#include "runtime/linux/sys.h"
#include "runtime/linux/syscall.h"

namespace runtime::linux {
namespace {

constexpr int MaxAtOnce = 4;      // files a program makes at the same time
constexpr int NameAttempts = 16;  // new names tried when one is taken
constexpr int ComponentMax = 255;

// The temporary files not yet put in place, for the signal handlers.
Replacement* volatile Pending[MaxAtOnce];

}  // namespace

void (*volatile AbandonFolder)();

void NewTempName(char* To) {
  static uint32_t Counter = 0;
  uint32_t Bits;
  if (Syscall(__NR_getrandom, reinterpret_cast<long>(&Bits), sizeof Bits, 1 /* GRND_NONBLOCK */) !=
      sizeof Bits)
    Bits = static_cast<uint32_t>(Syscall(__NR_getpid)) * 2654435761u + ++Counter * 40503u;
  const char Prefix[] = ".keva";
  for (int I = 0; I < 5; ++I) To[I] = Prefix[I];
  for (int I = 0; I < 8; ++I, Bits >>= 4) To[5 + I] = "0123456789abcdef"[Bits & 15];
  To[TempNameLen] = 0;
}

namespace {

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

}  // namespace

int OpenComponent(int Dir, const char* Name, int Len) {
  char Part[ComponentMax + 1];
  if (Len > ComponentMax) return -ENAMETOOLONG;
  for (int I = 0; I < Len; ++I) Part[I] = Name[I];
  Part[Len] = 0;
  int Fd = static_cast<int>(KevaOpenAt(Dir, Part, OPath | ODirectory | ONoFollow | OCloExec, 0));
  FileStatus St;
  if (Fd == -ENOTDIR && KevaFStatAt(Dir, Part, &St, AtNoFollow) == 0 &&
      (St.Mode & TypeMask) == TypeLink)
    Fd = -ELOOP;
  return Fd;
}

namespace {

// Walks Name's folders from the current one; gives the last one open.
int WalkBeneath(const char* Name, const char** Leaf) {
  if (Name[0] == '/') return -EXDEV;
  int Dir = static_cast<int>(KevaOpenAt(AtCurrentFolder, ".", OPath | ODirectory | OCloExec, 0));
  const char* Part = Name;
  for (const char* End = Name; Dir >= 0; ++End) {
    if (*End == 0) break;
    if (*End != '/') continue;
    int Len = static_cast<int>(End - Part);
    const char* Start = Part;
    Part = End + 1;
    if (Len == 0 || (Len == 1 && Start[0] == '.')) continue;
    int Next =
        Len == 2 && Start[0] == '.' && Start[1] == '.' ? -EXDEV : OpenComponent(Dir, Start, Len);
    KevaClose(Dir);
    Dir = Next;
  }
  *Leaf = Part;
  return Dir;
}

// Opens Name's folder as the system finds it.
int OpenAsGiven(const char* Name, const char** Leaf) {
  const char* Slash = nullptr;
  for (const char* P = Name; *P; ++P)
    if (*P == '/') Slash = P;
  *Leaf = Slash ? Slash + 1 : Name;
  char Dir[4096] = ".";
  if (Slash) {
    long Len = Slash == Name ? 1 : Slash - Name;
    if (Len >= static_cast<long>(sizeof Dir)) return -ENAMETOOLONG;
    for (long I = 0; I < Len; ++I) Dir[I] = Name[I];
    Dir[Len] = 0;
  }
  return static_cast<int>(KevaOpenAt(AtCurrentFolder, Dir, OPath | ODirectory | OCloExec, 0));
}

}  // namespace

int OpenFolderOf(const char* Name, Folders How, const char** Leaf) {
  int Dir = How == Folders::Beneath ? WalkBeneath(Name, Leaf) : OpenAsGiven(Name, Leaf);
  if (Dir >= 0 && **Leaf == 0) {
    KevaClose(Dir);
    return -EISDIR;
  }
  return Dir;
}

int CheckReplaceable(int Folder, const char* Leaf) {
  FileStatus St;
  long R = KevaFStatAt(Folder, Leaf, &St, AtNoFollow);
  if (R < 0) return R == -ENOENT ? 0 : static_cast<int>(-R);
  uint32_t Type = St.Mode & TypeMask;
  if (Type == TypeFolder) return EISDIR;
  if (Type == TypeLink || Type == TypeFifo) return 0;
  if (Type != TypeFile) return EPERM;
  // A file marked read-only keeps its mark: replacing it by rename would pass it by.
  R = KevaFAccessAt(Folder, Leaf, WriteAccess);
  return R < 0 ? static_cast<int>(-R) : 0;
}

namespace {

// Blocks every signal, so that a name is made and registered for removal
// with no handler between; gives the mask to put back.
uint64_t BlockSignals() {
  const uint64_t All = ~uint64_t{0};
  uint64_t Old;
  Syscall(__NR_rt_sigprocmask, SigBlock, reinterpret_cast<long>(&All), reinterpret_cast<long>(&Old),
          8);
  return Old;
}

void RestoreSignals(uint64_t Old) {
  Syscall(__NR_rt_sigprocmask, SigSetMask, reinterpret_cast<long>(&Old), 0, 8);
}

// Links the file without a name, Fd, under To in R.Folder, as R.Unnamed
// says: from its descriptor, or through the kernel's link to it in
// /proc/self/fd. To "." only asks whether it can be done: EEXIST is a yes.
long LinkUnnamed(const Replacement& R, int Fd, const char* To) {
  if (R.Unnamed == 1) return KevaLinkAt(Fd, "", R.Folder, To, AtEmptyPath);
  char Proc[32];
  char* P = Proc + sizeof Proc - 1;
  *P = 0;
  do *--P = static_cast<char>('0' + Fd % 10);
  while (Fd /= 10);
  for (int I = 13; I >= 0; --I) *--P = "/proc/self/fd/"[I];
  return KevaLinkAt(AtCurrentFolder, P, R.Folder, To, AtFollow);
}

// A file without a name in R.Folder that can be given one later: from its
// descriptor (root, or a kernel that lets the opener link it), or else
// through /proc. -EOPNOTSUPP when it cannot be had.
int CreateUnnamed(Replacement& R) {
  int Fd = static_cast<int>(KevaOpenAt(R.Folder, ".", OTmpFile | OpenReadWrite | OCloExec, 0600));
  if (Fd < 0) return Fd;
  for (R.Unnamed = 1; R.Unnamed <= 2; ++R.Unnamed)
    if (LinkUnnamed(R, Fd, ".") == -EEXIST) return Fd;
  R.Unnamed = 0;
  KevaClose(Fd);
  return -EOPNOTSUPP;
}

// Gives R a new temporary name in its folder, registered for removal: a new
// file opened under it (Fd < 0; its descriptor is the result) or the file
// without a name Fd linked there (0). A negative errno when every name tried
// is taken, or the call fails.
long MakeNamed(Replacement& R, int Fd) {
  long Result = -EEXIST;
  for (int Attempt = 0; Result == -EEXIST && Attempt < NameAttempts; ++Attempt) {
    NewTempName(R.Temp);
    // No signal between the making of the name and its registration, or
    // the file would be left behind.
    uint64_t Old = BlockSignals();
    Result = Fd < 0 ? KevaOpenAt(R.Folder, R.Temp,
                                 OpenReadWrite | OCreat | OExcl | ONoFollow | OCloExec, 0600)
                    : LinkUnnamed(R, Fd, R.Temp);
    if (Result >= 0) Register(R);
    RestoreSignals(Old);
  }
  if (Result < 0) R.Temp[0] = 0;
  return Result;
}

}  // namespace

int CreateTemporary(Replacement& R) {
  R.Temp[0] = 0;
  int Fd = CreateUnnamed(R);
  // A file system without files that have no name makes them under one.
  if (Fd != -EOPNOTSUPP && Fd != -EISDIR && Fd != -EINVAL) return Fd;
  return static_cast<int>(MakeNamed(R, -1));
}

int NameTemporary(Replacement& R, int Fd) {
  long Result = R.Unnamed ? MakeNamed(R, Fd) : 0;
  R.Unnamed = 0;
  return static_cast<int>(-Result);
}

int PutInPlace(Replacement& R, const char* Leaf) {
  long Result = KevaRenameAt(R.Folder, R.Temp, R.Folder, Leaf);
  if (Result == 0) R.Temp[0] = 0;
  Discard(R);
  return static_cast<int>(-Result);
}

void Discard(Replacement& R) {
  Unregister(R);
  R.Unnamed = 0;
  if (R.Temp[0] && R.Folder > 0) KevaUnlinkAt(R.Folder, R.Temp, 0);
  R.Temp[0] = 0;
  if (R.Folder > 0) KevaClose(R.Folder);
  R.Folder = 0;
}

uint32_t LessUmask(uint32_t Permissions) {
  long Mask = Syscall(__NR_umask, 0);
  Syscall(__NR_umask, Mask);
  return Permissions & ~static_cast<uint32_t>(Mask);
}

bool SetStampOf(int Fd, const sys::FileStamp& Stamp) {
  bool Refused = KevaFChmod(Fd, LessUmask(Stamp.Permissions & 0777)) < 0;
  return (Stamp.Timed && KevaSetTime(Fd, Stamp.Time) < 0) || Refused;
}

}  // namespace runtime::linux

namespace runtime::sys {

void DiscardAllTemporaries() {
  for (Replacement* R : linux::Pending)
    if (R && R->Temp[0])
      linux::Syscall(__NR_unlinkat, R->Folder, reinterpret_cast<long>(R->Temp), 0);
  if (linux::AbandonFolder) linux::AbandonFolder();
}

}  // namespace runtime::sys
