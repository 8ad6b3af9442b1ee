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

// Opens the folder that holds Path's last part, walking from the folder
// From (left open) down, and points Leaf at that part: each part before it
// opens as a folder without following a link; "" and "." stay where they
// are, ".." goes up, never above the tree: Depth, the folders between the
// tree and the one reached, never goes below 0. A negative errno when a
// folder on the way is missing, no folder, or above the tree.
int Walk(int From, const char* Path, int& Depth, const char** Leaf) {
  int Dir = static_cast<int>(KevaOpenAt(From, ".", OPath | ODirectory | OCloExec, 0));
  const char* Part = Path;
  for (const char* P = Path; *P && Dir >= 0; ++P) {
    if (*P != '/') continue;
    int Len = static_cast<int>(P - Part);
    bool Up = Len == 2 && Part[0] == '.' && Part[1] == '.';
    bool Stay = Len == 0 || (Len == 1 && Part[0] == '.');
    if (!Stay) {
      Depth += Up ? -1 : 1;
      int Next = !Up         ? OpenComponent(Dir, Part, Len)
                 : Depth < 0 ? -ENOENT
                             : static_cast<int>(KevaOpenAt(Dir, "..", OPath | ODirectory, 0));
      KevaClose(Dir);
      Dir = Next;
    }
    Part = P + 1;
  }
  *Leaf = Part;
  return Dir;
}

// System call N on Path's last part in its folder of the tree: N(folder,
// part, A, B), the tree itself for "". The kernel's result.
long AtLeaf(long N, const char* Path, long A, long B = 0) {
  const char* Leaf;
  int Depth = 0;
  int Dir = Walk(Root, Path, Depth, &Leaf);
  long R = Dir < 0 ? Dir : Syscall(N, Dir, reinterpret_cast<long>(*Leaf ? Leaf : "."), A, B);
  KevaClose(Dir);
  return R;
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
  return MemberCode(AtLeaf(__NR_mkdirat, Path, 0700));
}

uint8_t CreateTreeFile(const char* Path, Handle& H) {
  long R = AtLeaf(__NR_openat, Path, OpenWrite | OCreat | OExcl | ONoFollow | OCloExec, 0600);
  H = static_cast<Handle>(R);
  return MemberCode(R);
}

uint8_t FinishTreeFile(Handle H, uint32_t Mode, int64_t Time, bool& Refused) {
  Refused |= SetStampOf(H, {Mode, true, Time});
  return CloseFile(H);
}

uint8_t StampTreeFolder(const char* Path, uint32_t Mode, int64_t Time, bool& Refused) {
  long Fd = AtLeaf(__NR_openat, Path, OpenRead | ODirectory | ONoFollow | OCloExec);
  if (Fd < 0) return MemberCode(Fd);
  return FinishTreeFile(static_cast<int>(Fd), Mode, Time, Refused);
}

// The target is walked from the link's folder as the system would follow
// it (Walk); its last part may be anything, or nothing yet, but ".." (and
// so must not climb above the tree either). An absolute or empty target
// leads nowhere inside.
uint8_t MakeTreeLink(const char* Path, const char* Target, int64_t Time) {
  const char *Leaf, *End;
  int Depth = 0;
  int Link = Walk(Root, Path, Depth, &Leaf);
  if (Link < 0) return MemberCode(Link);
  int At = Walk(Link, Target, Depth, &End);
  bool Up = End[0] == '.' && End[1] == '.' && !End[2];
  long R = At < 0 ? At
           : *Target == '/' || !*Target || Depth < Up
               ? -ENOENT
               : Syscall(__NR_symlinkat, reinterpret_cast<long>(Target), Link,
                         reinterpret_cast<long>(Leaf));
  const long Times[4] = {0, (1l << 30) - 2 /* UTIME_OMIT */, Time, 0};
  if (R == 0)
    Syscall(__NR_utimensat, Link, reinterpret_cast<long>(Leaf), reinterpret_cast<long>(Times),
            AtNoFollow);  // refused: no matter
  KevaClose(At);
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

char* TreeMemory(uint32_t Bytes) {
  constexpr long ReadWrite = 3, Private = 2, Anonymous = 0x20, NoReserve = 0x4000;
  long At = Syscall6(__NR_mmap, 0, Bytes, ReadWrite, Private | Anonymous | NoReserve, -1, 0);
  return At < 0 && At > -4096 ? nullptr : reinterpret_cast<char*>(At);
}

void AbandonTree() {
  if (Pending) RemoveAt(Parent, Temp);
  Pending = false;
}

}  // namespace runtime::sys
