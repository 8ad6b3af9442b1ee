// The folder built all or nothing (runtime/foldertree.h) on Linux. Every
// member is made relative to an open folder: the tree's own descriptor, and
// below it each folder opened from the one above with O_NOFOLLOW |
// O_DIRECTORY (OpenComponent), so that no name in the tree is ever looked up
// through a symbolic link. Links are made by the caller last, after every
// other member, so none stands in the way while the tree is filled.
#include "runtime/foldertree.h"

#include <asm/unistd.h>
#include <linux/errno.h>

#include "runtime/linux/errortable.h"
#include "runtime/linux/kernel.h"
#include "runtime/linux/replace.h"
#include "runtime/linux/sys.h"
#include "runtime/linux/syscall.h"
#include "runtime/linux/terminal.h"

extern "C" char** KevaEnvironment;  // runtime/linux/start.cc, or the C library's

namespace runtime::sys {

using namespace runtime::linux;

namespace {

int Parent = AtCurrentFolder;  ///< the folder the tree is made in
int Root = -1;                 ///< the tree itself, open (O_PATH) from its making on
char Temp[TempNameLen + 1];    ///< its temporary name in Parent
volatile bool Pending;         ///< the tree stands under Temp, to be removed on the way out

constexpr int RenameNoReplace = 1, RenameExchange = 2;  // renameat2's flags
constexpr int RemoveFolder = 0x200;                     // AT_REMOVEDIR
constexpr int SigChild = 17;

long Call(long N, long A, const void* B, long C = 0, long D = 0) {
  return Syscall(N, A, reinterpret_cast<long>(B), C, D);
}

// A member that the tree does not take as the archive says: its place is
// taken, or a folder of its path is missing, a file or a link.
uint8_t MemberCode(long R) {
  return R == -EEXIST || R == -ENOENT || R == -ENOTDIR || R == -ELOOP ? BadMember
                                                                      : CodeOfResult(R, nullptr);
}

// Opens the folder that holds Path's last part, from the tree down, and
// points Leaf at that part; a negative errno when a folder on the way is
// missing or no folder.
int FolderOf(const char* Path, const char** Leaf) {
  int Dir = static_cast<int>(KevaOpenAt(Root, ".", OPath | ODirectory | OCloExec, 0));
  const char* Part = Path;
  for (const char* P = Path; *P && Dir >= 0; ++P)
    if (*P == '/') {
      int Next = OpenComponent(Dir, Part, static_cast<int>(P - Part));
      KevaClose(Dir);
      Dir = Next;
      Part = P + 1;
    }
  *Leaf = Part;
  return Dir;
}

// Gives the open Fd its permission bits less the umask and its time.
bool Stamp(int Fd, uint32_t Mode, int64_t Time) {
  return KevaFChmod(Fd, LessUmask(Mode & 0777)) < 0 || KevaSetTime(Fd, Time) < 0;
}

// Removes Name in Dir with everything it holds, never following a link:
// each folder is made the owner's to change, then emptied, one piece of its
// names at a time, read again from its start until none is left.
void RemoveAt(int Dir, const char* Name) {
  if (KevaUnlinkAt(Dir, Name, 0) != -EISDIR) return;
  Call(__NR_fchmodat, Dir, Name, 0700);
  int Fd = static_cast<int>(KevaOpenAt(Dir, Name, OpenRead | ODirectory | ONoFollow | OCloExec, 0));
  alignas(8) char Entries[512];  // struct linux_dirent64, one after another
  long Len;
  for (int Turn = 0; Fd >= 0 && Turn < 2; ++Turn) {  // twice: names a change moved
    KevaSeek(Fd, 0, SeekSet);
    while ((Len = Call(__NR_getdents64, Fd, Entries, sizeof Entries)) > 0)
      for (long At = 0; At < Len; At += *reinterpret_cast<uint16_t*>(Entries + At + 16)) {
        const char* Entry = Entries + At + 19;
        if (Entry[0] != '.' || (Entry[1] && (Entry[1] != '.' || Entry[2]))) RemoveAt(Fd, Entry);
      }
  }
  KevaClose(Fd);
  KevaUnlinkAt(Dir, Name, RemoveFolder);
}

}  // namespace

uint8_t BeginTree(bool InTemporary) {
  AbandonFolder = AbandonTree;
  if (InTemporary) {
    const char* In = Environment("TMPDIR");
    long Fd =
        KevaOpenAt(AtCurrentFolder, In && *In ? In : "/tmp", OPath | ODirectory | OCloExec, 0);
    if (Fd < 0) return CodeOfResult(Fd, nullptr);
    Parent = static_cast<int>(Fd);
  }
  long R = -EEXIST;
  for (int Attempt = 0; R == -EEXIST && Attempt < 16; ++Attempt) {
    NewTempName(Temp);
    R = Call(__NR_mkdirat, Parent, Temp, 0700);
    Pending = R == 0;
  }
  if (R == 0) R = KevaOpenAt(Parent, Temp, OPath | ODirectory | ONoFollow | OCloExec, 0);
  Root = static_cast<int>(R);
  return CodeOfResult(R, nullptr);
}

uint8_t MakeTreeFolder(const char* Path) {
  const char* Leaf;
  int Dir = FolderOf(Path, &Leaf);
  long R = Dir < 0 ? Dir : Call(__NR_mkdirat, Dir, Leaf, 0700);
  KevaClose(Dir);
  return MemberCode(R);
}

uint8_t CreateTreeFile(const char* Path, Handle& H) {
  const char* Leaf;
  int Dir = FolderOf(Path, &Leaf);
  long R = Dir < 0 ? Dir
                   : KevaOpenAt(Dir, Leaf, OpenWrite | OCreat | OExcl | ONoFollow | OCloExec, 0600);
  KevaClose(Dir);
  H = static_cast<Handle>(R);
  return MemberCode(R);
}

uint8_t FinishTreeFile(Handle H, uint32_t Mode, int64_t Time, bool& Refused) {
  Refused |= Stamp(H, Mode, Time);
  return CloseFile(H);
}

uint8_t StampTreeFolder(const char* Path, uint32_t Mode, int64_t Time, bool& Refused) {
  const char* Leaf;
  int Dir = FolderOf(Path, &Leaf);
  long Fd = Dir < 0 ? Dir
                    : KevaOpenAt(Dir, *Leaf ? Leaf : ".",
                                 OpenRead | ODirectory | ONoFollow | OCloExec, 0);
  KevaClose(Dir);
  if (Fd < 0) return MemberCode(Fd);
  Refused |= Stamp(static_cast<int>(Fd), Mode, Time);
  return CloseFile(static_cast<int>(Fd));
}

// The target is walked from the link's folder as the system would follow
// it: each part before the last must open as a folder without following a
// link, and Depth, the folders between the tree and the one reached, never
// goes below 0. The last part may be anything, or nothing yet: it names a
// place inside the tree.
uint8_t MakeTreeLink(const char* Path, const char* Target, int64_t Time) {
  const char* Leaf;
  int Link = FolderOf(Path, &Leaf);
  if (Link < 0) return MemberCode(Link);
  int Depth = 0;
  for (const char* P = Path; *P; ++P) Depth += *P == '/';
  int At = static_cast<int>(KevaOpenAt(Link, ".", OPath | ODirectory | OCloExec, 0));
  bool Holds = false;  // the whole target walked; a part that fails to open leaves it false
  const char* Part = Target;
  for (const char* P = Target; At >= 0 && Target[0] != '/'; ++P) {
    if (*P != '/' && *P) continue;
    int Len = static_cast<int>(P - Part);
    bool Up = Len == 2 && Part[0] == '.' && Part[1] == '.';
    bool Stay = Len == 0 || (Len == 1 && Part[0] == '.');
    if (Up && --Depth < 0) break;
    if (*P == 0) {
      KevaClose(At);
      Holds = Target[0] != 0;
      At = -1;
      break;
    }
    if (!Stay) {
      int Next = Up ? static_cast<int>(KevaOpenAt(At, "..", OPath | ODirectory | OCloExec, 0))
                    : OpenComponent(At, Part, Len);
      KevaClose(At);
      At = Next;
      Depth += !Up;
    }
    Part = P + 1;
  }
  long R = Holds ? Syscall(__NR_symlinkat, reinterpret_cast<long>(Target), Link,
                           reinterpret_cast<long>(Leaf))
                 : -ENOENT;
  const long Times[4] = {0, (1l << 30) - 2 /* UTIME_OMIT */, Time, 0};
  if (R == 0) Syscall(__NR_utimensat, Link, reinterpret_cast<long>(Leaf),
                      reinterpret_cast<long>(Times), AtNoFollow);  // refused: no matter
  if (At >= 0) KevaClose(At);
  KevaClose(Link);
  return MemberCode(R);
}

uint8_t PlaceTree(const char* Name, bool Replace) {
  auto Move = [Name](int Flags) {
    return Syscall5(__NR_renameat2, Parent, reinterpret_cast<long>(Temp), Parent,
                    reinterpret_cast<long>(Name), Flags);
  };
  long R = Replace ? Move(RenameExchange) : -ENOENT;
  bool Swapped = R == 0;
  if (R == -ENOENT) R = Move(RenameNoReplace);
  if (Swapped) AbandonTree();  // what stood at Name, now under Temp
  if (R == 0) Pending = false;
  return CodeOfResult(R, Name);
}

uint8_t RunInTree(const char* Command, uint8_t& Status) {
  CloseConsole();  // the command gets the terminal as the user left it
  long Pid = Syscall(__NR_clone, SigChild, 0, 0, 0);
  if (Pid == 0) {
    const char* Argv[] = {"sh", "-c", Command, nullptr};
    SignalAction Default = ActionOf(SigDefault, 0);
    Call(__NR_rt_sigaction, SigXfsz, &Default, 0, 8);  // ignored here, not in the command
    Call(__NR_fchdir, Root, nullptr);
    Call(__NR_execve, reinterpret_cast<long>("/bin/sh"), Argv,
         reinterpret_cast<long>(KevaEnvironment));
    KevaExit(127);
  }
  int How = 0;
  long R = Pid;
  while (Pid > 0 && (R = Call(__NR_wait4, Pid, &How)) == -EINTR) {
  }
  Status = static_cast<uint8_t>((How & 0x7f) ? 128 + (How & 0x7f) : How >> 8);
  return CodeOfResult(R < 0 ? R : 0, nullptr);
}

void AbandonTree() {
  if (Pending) RemoveAt(Parent, Temp);
  Pending = false;
}

}  // namespace runtime::sys
