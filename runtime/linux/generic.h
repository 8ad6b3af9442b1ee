// What the kernel's generic interface (its asm-generic headers) fixes for
// the processors that follow it, aarch64 and riscv64: the layout of struct
// stat, and the calls that it has in place of older ones: readlink, access,
// rename, poll and getpgrp by way of readlinkat, faccessat, renameat2, ppoll
// and getpgid. Their processor.h includes this after its Syscall; x86-64's
// has its own layout and makes the older, shorter calls under the same names.
#pragma once

#include <asm/unistd.h>
#include <stdint.h>

namespace runtime::linux {

/// struct stat of the kernel's generic layout.
struct FileStatus {
  uint64_t Device, Inode;
  uint32_t Mode, Links, Owner, Group;
  uint64_t Rdev, Pad1;
  int64_t Size;
  int32_t BlockSize, Pad2;
  int64_t Blocks;
  int64_t Times[6];
  uint32_t Unused[2];
};
static_assert(sizeof(FileStatus) == 128);

constexpr long GenericCurrentFolder = -100;  ///< AT_FDCWD

inline long ReadLink(const char* Path, char* Buf, unsigned long Size) {
  return Syscall(__NR_readlinkat, GenericCurrentFolder, reinterpret_cast<long>(Path),
                 reinterpret_cast<long>(Buf), static_cast<long>(Size));
}

/// Whether Path can be reached (access with F_OK).
inline long Reachable(const char* Path) {
  return Syscall(__NR_faccessat, GenericCurrentFolder, reinterpret_cast<long>(Path), 0);
}

inline long Rename(int FromFolder, const char* From, int ToFolder, const char* To) {
  return Syscall5(__NR_renameat2, FromFolder, reinterpret_cast<long>(From), ToFolder,
                  reinterpret_cast<long>(To), 0);
}

/// poll() of one descriptor, Millis below 1000: struct pollfd at Fd.
inline long PollOne(void* Fd, int Millis) {
  const long Limit[2] = {0, Millis * 1000000l};  // struct timespec
  return Syscall(__NR_ppoll, reinterpret_cast<long>(Fd), 1, reinterpret_cast<long>(Limit));
}

inline long ProcessGroup() {
  return Syscall(__NR_getpgid, 0);
}

}  // namespace runtime::linux
