// The file services of the Linux run-time layer, on the file calls of sys.h.
#include <asm/unistd.h>
#include <linux/errno.h>

#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/linux/errortable.h"
#include "runtime/linux/kernel.h"
#include "runtime/linux/replace.h"
#include "runtime/linux/sys.h"
#include "runtime/linux/syscall.h"
#include "runtime/linux/terminal.h"
#include "runtime/system.h"

namespace runtime::sys {

using namespace runtime::linux;

namespace {

bool IsDiskFull(long R) {
  return R == -ENOSPC || R == -EDQUOT || R == -EFBIG;
}

// The open handle's name is not known here; a missing file cannot come up
// after the open.
uint8_t Code(long R) {
  return CodeOfResult(R, nullptr);
}

}  // namespace

uint8_t OpenExisting(const char* Name, uint8_t Mode, Handle& H) {
  static const int Modes[] = {OpenRead, OpenWrite, OpenReadWrite};
  long Fd = KevaOpenAt(AtCurrentFolder, Name, Modes[Mode <= 2 ? Mode : 2] | OCloExec, 0);
  if (Fd < 0) return CodeOfResult(Fd, Name);
  // A folder opens for reading on this system; it is no file to read.
  FileStatus St;
  if (KevaFStat(static_cast<int>(Fd), &St) == 0 && (St.Mode & TypeMask) == TypeFolder) {
    KevaClose(static_cast<int>(Fd));
    return ErrAccessDenied;
  }
  H = static_cast<Handle>(Fd);
  return 0;
}

// The kernel's link to the running image opens the program's own file
// whatever the length of its path and even if it was renamed meanwhile;
// without /proc (a chroot, a small container), the name it was run by.
uint8_t OpenOwnFile(Handle& H) {
  return OpenExisting(OwnFileName(), 0, H);
}

Handle StandardFile(int Which) {
  return Which;
}

uint8_t ReadFrom(Handle H, void* Buf, uint32_t Count, uint32_t& Got) {
  for (;;) {
    long N = KevaRead(H, Buf, Count);
    if (N >= 0) {
      Got = static_cast<uint32_t>(N);
      return 0;
    }
    if (N != -EINTR) return Code(N);
    CheckBreak();  // a read that blocks (a pipe that never delivers) still hears Ctrl-C
  }
}

uint8_t WriteTo(Handle H, const void* Buf, uint32_t Count, uint32_t& Stored) {
  const uint8_t* From = static_cast<const uint8_t*>(Buf);
  Stored = 0;
  while (Stored < Count) {
    long N = KevaWrite(H, From + Stored, Count - Stored);
    if (N > 0) {
      Stored += static_cast<uint32_t>(N);
    } else if (N == 0 || IsDiskFull(N)) {
      return 0;
    } else if (N == -EINTR) {
      CheckBreak();
    } else {
      return Code(N);
    }
  }
  return 0;
}

uint8_t SeekTo(Handle H, int64_t Pos) {
  return Code(KevaSeek(H, Pos, SeekSet));
}

uint8_t SizeOf(Handle H, int64_t& Size) {
  FileStatus St;
  long R = KevaFStat(H, &St);
  Size = R == 0 ? St.Size : 0;
  return Code(R);
}

uint8_t CloseFile(Handle H) {
  long R = KevaClose(H);
  return R == -EINTR ? 0 : Code(R);  // the descriptor is gone either way
}

bool SameFile(const char* A, const char* B) {
  FileStatus Sa, Sb;
  return KevaFStatAt(AtCurrentFolder, A, &Sa, 0) == 0 &&
         KevaFStatAt(AtCurrentFolder, B, &Sb, 0) == 0 && Sa.Device == Sb.Device &&
         Sa.Inode == Sb.Inode;
}

bool IsOwnFile(const char* Name) {
  return SameFile(Name, OwnFileName());
}

namespace {

constexpr int LinkHops = 40;  // as the kernel follows them

// A name the user typed that is a symbolic link stands for what it leads
// to: the link is the user's and stays, its target is replaced. Follows
// Name's links into R.Followed; empty when Name is no link. False when the
// target's name does not fit.
bool FollowLinks(const char* Name, Replacement& R) {
  R.Followed[0] = 0;
  char Link[FollowedNameMax];
  for (int Hop = 0; Hop < LinkHops; ++Hop) {
    const char* At = R.Followed[0] ? R.Followed : Name;
    FileStatus St;
    if (KevaFStatAt(AtCurrentFolder, At, &St, AtNoFollow) != 0 || (St.Mode & TypeMask) != TypeLink)
      return true;
    long Len = ReadLink(At, Link, sizeof Link - 1);
    if (Len <= 0) return true;
    Link[Len] = 0;
    // A relative target lies in the link's own folder.
    int Keep = 0;
    if (Link[0] != '/')
      for (int I = 0; At[I]; ++I)
        if (At[I] == '/') Keep = I + 1;
    char Joined[FollowedNameMax];
    if (Keep + Len >= FollowedNameMax) return false;
    for (int I = 0; I < Keep; ++I) Joined[I] = At[I];
    for (int I = 0; I <= Len; ++I) Joined[Keep + I] = Link[I];
    for (int I = 0; I <= Keep + Len; ++I) R.Followed[I] = Joined[I];
  }
  return true;
}

bool IsDeviceOrFifo(uint32_t Mode) {
  uint32_t Type = Mode & TypeMask;
  return Type == TypeFifo || Type == TypeCharDevice || Type == TypeBlockDevice;
}

}  // namespace

template <Folders How>
uint8_t BeginReplacement(const char* Name, Replacement& R, Handle& H) {
  R.Followed[0] = 0;
  if constexpr (How == Folders::AsGiven) {
    // A device, FIFO or pipe the user named (through links too, such as
    // /dev/stdout) is written directly, never replaced.
    FileStatus St;
    if (KevaFStatAt(AtCurrentFolder, Name, &St, 0) == 0 && IsDeviceOrFifo(St.Mode)) {
      long Fd = KevaOpenAt(AtCurrentFolder, Name, OpenWrite | OCloExec, 0);
      if (Fd < 0) return CodeOfResult(Fd, Name);
      R.Folder = -1;
      H = static_cast<Handle>(Fd);
      return 0;
    }
    if (!FollowLinks(Name, R)) return ErrPathNotFound;
    if (R.Followed[0]) Name = R.Followed;
  }
  const char* Leaf;
  R.Folder = OpenFolderOf(Name, How, &Leaf);
  // A missing folder of the name is a path not found, whatever the name's last part.
  if (R.Folder < 0) {
    int Err = -R.Folder;
    R.Folder = 0;
    return Err == ENOENT ? uint8_t{ErrPathNotFound} : CodeOfErrno(Err, Name);
  }
  int Err = CheckReplaceable(R.Folder, Leaf);
  int Fd = Err == 0 ? CreateTemporary(R) : -Err;
  if (Fd < 0) {
    Discard(R);
    return -Fd == ENOENT ? uint8_t{ErrPathNotFound} : CodeOfErrno(-Fd, Name);
  }
  H = Fd;
  return 0;
}
template uint8_t BeginReplacement<Folders::AsGiven>(const char*, Replacement&, Handle&);
template uint8_t BeginReplacement<Folders::Beneath>(const char*, Replacement&, Handle&);

uint8_t FinishReplacement(Replacement& R, Handle H, const FileStamp& Stamp, const char* Name,
                          bool& Refused) {
  Refused = false;
  if (R.Folder < 0) {  // a device or FIFO, written directly
    R.Folder = 0;
    return CloseFile(H);
  }
  if (R.Followed[0]) Name = R.Followed;
  Refused = SetStampOf(H, Stamp);
  uint8_t Failure = Code(-NameTemporary(R, H));  // a complete file gets its name now
  uint8_t Closing = CloseFile(H);
  if (Failure == 0) Failure = Closing;
  if (Failure != 0) {
    Discard(R);
    return Failure;
  }
  const char* Leaf = Name;
  for (const char* P = Name; *P; ++P)
    if (*P == '/') Leaf = P + 1;
  int Err = PutInPlace(R, Leaf);
  return Err == 0 ? 0 : CodeOfErrno(Err, Name);
}

void AbandonReplacement(Replacement& R, Handle H) {
  KevaClose(H);
  if (R.Folder < 0) R.Folder = 0;  // a device or FIFO: nothing to remove
  Discard(R);
}

uint8_t MakeFolder(const char* Name) {
  long R = Syscall(__NR_mkdirat, AtCurrentFolder, reinterpret_cast<long>(Name), 0777);
  return R == -EEXIST ? 0 : CodeOfResult(R, Name);
}

uint8_t ChangeFolder(const char* Name) {
  return CodeOfResult(Syscall(__NR_chdir, reinterpret_cast<long>(Name)), Name);
}

Standing WhatStandsAt(const char* Name) {
  FileStatus St;
  if (KevaFStatAt(AtCurrentFolder, Name, &St, AtNoFollow) != 0) return Standing::Nothing;
  return (St.Mode & TypeMask) == TypeFolder ? Standing::Folder : Standing::File;
}

bool LeadsThroughLink(const char* Name) {
  const char* Leaf;
  int Folder = OpenFolderOf(Name, Folders::Beneath, &Leaf);
  if (Folder >= 0) KevaClose(Folder);
  return Folder == -ELOOP;
}

}  // namespace runtime::sys
