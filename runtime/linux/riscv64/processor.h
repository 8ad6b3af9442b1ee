// What the Linux kernel fixes for riscv64 and the run-time layer needs: how a
// system call is made, and the flag values and structure layouts that differ
// from one processor to the next; struct stat and the calls of the kernel's
// generic interface are in runtime/linux/generic.h. The build names this
// header (KEVA_PROCESSOR_HEADER); runtime/linux/kernel.h and syscall.h
// include it.
#pragma once

#include <stdint.h>

#ifdef linux
#error \
    "build as strict C++ (-std=c++20, no GNU extensions): there 'linux' is no macro but a namespace"
#endif

namespace runtime::linux {

/// A raw system call: the number in a7, up to six arguments in a0 to a5,
/// the result in a0, a negative errno on failure.
[[gnu::always_inline]] inline long Syscall(long N, long A = 0, long B = 0, long C = 0, long D = 0) {
  register long A7 asm("a7") = N;
  register long A0 asm("a0") = A;
  register long A1 asm("a1") = B;
  register long A2 asm("a2") = C;
  register long A3 asm("a3") = D;
  asm volatile("ecall" : "+r"(A0) : "r"(A7), "r"(A1), "r"(A2), "r"(A3) : "memory");
  return A0;
}

/// A raw system call of five arguments, the fifth in a4.
[[gnu::always_inline]] inline long Syscall5(long N, long A, long B, long C, long D, long E) {
  register long A7 asm("a7") = N;
  register long A0 asm("a0") = A;
  register long A1 asm("a1") = B;
  register long A2 asm("a2") = C;
  register long A3 asm("a3") = D;
  register long A4 asm("a4") = E;
  asm volatile("ecall" : "+r"(A0) : "r"(A7), "r"(A1), "r"(A2), "r"(A3), "r"(A4) : "memory");
  return A0;
}

/// A raw system call of six arguments, the sixth in a5.
[[gnu::always_inline]] inline long Syscall6(long N, long A, long B, long C, long D, long E,
                                            long F) {
  register long A7 asm("a7") = N;
  register long A0 asm("a0") = A;
  register long A1 asm("a1") = B;
  register long A2 asm("a2") = C;
  register long A3 asm("a3") = D;
  register long A4 asm("a4") = E;
  register long A5 asm("a5") = F;
  asm volatile("ecall"
               : "+r"(A0)
               : "r"(A7), "r"(A1), "r"(A2), "r"(A3), "r"(A4), "r"(A5)
               : "memory");
  return A0;
}

// The kernel's generic values, as on x86-64.
constexpr int ODirectory = 0200000, ONoFollow = 0400000;

/// struct sigaction as rt_sigaction takes it: riscv64's has no restorer,
/// the kernel returns from a handler through its own code (the vDSO's).
/// Room follows for one more field: qemu-user (7.2) takes riscv64's for
/// the generic layout with a restorer and writes 32 bytes of an old action,
/// which overran the 24 into the caller's saved registers. Both read the
/// new action's handler and flags where they are, and zeros behind them.
struct SignalAction {
  void (*Handler)(int);
  unsigned long Flags;
  uint64_t Mask;
  uint64_t Room;
};
static_assert(sizeof(SignalAction) == 32);

/// The action that runs Handler with Flags and an empty mask.
inline SignalAction ActionOf(void (*Handler)(int), unsigned long Flags) {
  return {Handler, Flags, 0, 0};
}

}  // namespace runtime::linux

// struct stat, and readlink, access, rename, poll and getpgrp by their
// generic forms.
#include "runtime/linux/generic.h"
