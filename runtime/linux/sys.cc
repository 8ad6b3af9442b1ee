#include "runtime/linux/sys.h"

#include <asm/unistd.h>

#include "runtime/linux/kernel.h"
#include "runtime/linux/syscall.h"

using runtime::linux::Syscall;
using runtime::linux::Syscall5;

extern "C" {

long KevaOpenAt(int Folder, const char* Path, int Flags, int Mode) {
  return Syscall(__NR_openat, Folder, reinterpret_cast<long>(Path), Flags, Mode);
}

long KevaRead(int Fd, void* Buf, unsigned long Count) {
  return Syscall(__NR_read, Fd, reinterpret_cast<long>(Buf), static_cast<long>(Count));
}

long KevaWrite(int Fd, const void* Buf, unsigned long Count) {
  return Syscall(__NR_write, Fd, reinterpret_cast<long>(Buf), static_cast<long>(Count));
}

long KevaSeek(int Fd, long Offset, int Whence) {
  return Syscall(__NR_lseek, Fd, Offset, Whence);
}

long KevaClose(int Fd) {
  return Syscall(__NR_close, Fd);
}

long KevaFStat(int Fd, runtime::linux::FileStatus* St) {
  return Syscall(__NR_fstat, Fd, reinterpret_cast<long>(St));
}

long KevaFStatAt(int Folder, const char* Path, runtime::linux::FileStatus* St, int Flags) {
  return Syscall(__NR_newfstatat, Folder, reinterpret_cast<long>(Path), reinterpret_cast<long>(St),
                 Flags);
}

long KevaUnlinkAt(int Folder, const char* Path, int Flags) {
  return Syscall(__NR_unlinkat, Folder, reinterpret_cast<long>(Path), Flags);
}

long KevaRenameAt(int FromFolder, const char* From, int ToFolder, const char* To) {
  return runtime::linux::Rename(FromFolder, From, ToFolder, To);
}

long KevaLinkAt(int FromFolder, const char* From, int ToFolder, const char* To, int Flags) {
  return runtime::linux::Syscall5(__NR_linkat, FromFolder, reinterpret_cast<long>(From), ToFolder,
                                  reinterpret_cast<long>(To), Flags);
}

long KevaFChmod(int Fd, unsigned Mode) {
  return Syscall(__NR_fchmod, Fd, Mode);
}

long KevaFAccessAt(int Folder, const char* Path, int Mode) {
  return Syscall(__NR_faccessat, Folder, reinterpret_cast<long>(Path), Mode);
}

long KevaSetTime(int Fd, long Seconds) {
  constexpr long Omit = (1l << 30) - 2;  // UTIME_OMIT
  const long Times[4] = {0, Omit, Seconds, 0};
  return Syscall(__NR_utimensat, Fd, 0, reinterpret_cast<long>(Times), 0);
}

void KevaExit(int Status) {
  for (;;) Syscall(__NR_exit_group, Status);
}

}  // extern "C"
