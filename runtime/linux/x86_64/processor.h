// What the Linux kernel fixes for x86-64 and the run-time layer needs: how a
// system call is made, and the flag values and structure layouts that differ
// from one processor to the next. The build names this header
// (KEVA_PROCESSOR_HEADER); runtime/linux/kernel.h and syscall.h include it.
#pragma once

#include <asm/unistd.h>
#include <stdint.h>

#ifdef linux
#error \
    "build as strict C++ (-std=c++20, no GNU extensions): there 'linux' is no macro but a namespace"
#endif

namespace runtime::linux {

/// A raw system call: the number in rax, up to six arguments in rdi, rsi,
/// rdx, r10, r8, r9; the result in rax, a negative errno on failure; the
/// kernel clobbers rcx and r11.
[[gnu::always_inline]] inline long Syscall(long N, long A = 0, long B = 0, long C = 0, long D = 0) {
  long R;
  register long R10 asm("r10") = D;
  asm volatile("syscall"
               : "=a"(R)
               : "a"(N), "D"(A), "S"(B), "d"(C), "r"(R10)
               : "rcx", "r11", "memory");
  return R;
}

/// A raw system call of five arguments, the fifth in r8.
[[gnu::always_inline]] inline long Syscall5(long N, long A, long B, long C, long D, long E) {
  long R;
  register long R10 asm("r10") = D;
  register long R8 asm("r8") = E;
  asm volatile("syscall"
               : "=a"(R)
               : "a"(N), "D"(A), "S"(B), "d"(C), "r"(R10), "r"(R8)
               : "rcx", "r11", "memory");
  return R;
}

/// A raw system call of six arguments, the sixth in r9.
[[gnu::always_inline]] inline long Syscall6(long N, long A, long B, long C, long D, long E,
                                            long F) {
  long R;
  register long R10 asm("r10") = D;
  register long R8 asm("r8") = E;
  register long R9 asm("r9") = F;
  asm volatile("syscall"
               : "=a"(R)
               : "a"(N), "D"(A), "S"(B), "d"(C), "r"(R10), "r"(R8), "r"(R9)
               : "rcx", "r11", "memory");
  return R;
}

constexpr int ODirectory = 0200000, ONoFollow = 0400000;

/// struct stat of x86-64.
struct FileStatus {
  uint64_t Device, Inode, Links;
  uint32_t Mode, Owner, Group, Pad;
  uint64_t Rdev;
  int64_t Size, BlockSize, Blocks;
  int64_t Times[6];
  int64_t Unused[3];
};
static_assert(sizeof(FileStatus) == 144);

/// struct sigaction as rt_sigaction takes it. x86-64 has no return path of
/// the kernel's own: the program gives one (SA_RESTORER).
struct SignalAction {
  void (*Handler)(int);
  unsigned long Flags;
  void (*Restorer)();
  uint64_t Mask;
};
static_assert(sizeof(SignalAction) == 32);

/// Returns from a signal handler: rt_sigreturn (runtime/linux/x86_64/entry.cc).
extern "C" void KevaSignalReturn();

/// The action that runs Handler with Flags and an empty mask.
inline SignalAction ActionOf(void (*Handler)(int), unsigned long Flags) {
  return {Handler, Flags | 0x04000000 /* SA_RESTORER */, KevaSignalReturn, 0};
}

// The older calls that x86-64 keeps, shorter than the generic forms that
// the other processors take (runtime/linux/generic.h), by the same names.
inline long ReadLink(const char* Path, char* Buf, unsigned long Size) {
  return Syscall(__NR_readlink, reinterpret_cast<long>(Path), reinterpret_cast<long>(Buf),
                 static_cast<long>(Size));
}

/// Whether Path can be reached (access with F_OK).
inline long Reachable(const char* Path) {
  return Syscall(__NR_access, reinterpret_cast<long>(Path), 0);
}

inline long Rename(int FromFolder, const char* From, int ToFolder, const char* To) {
  return Syscall(__NR_renameat, FromFolder, reinterpret_cast<long>(From), ToFolder,
                 reinterpret_cast<long>(To));
}

/// poll() of one descriptor, Millis below 1000: struct pollfd at Fd.
inline long PollOne(void* Fd, int Millis) {
  return Syscall(__NR_poll, reinterpret_cast<long>(Fd), 1, Millis);
}

inline long ProcessGroup() {
  return Syscall(__NR_getpgrp);
}

}  // namespace runtime::linux
