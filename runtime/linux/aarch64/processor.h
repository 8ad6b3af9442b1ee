// What the Linux kernel fixes for aarch64 and the run-time layer needs: how a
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

/// A raw system call: the number in x8, up to six arguments in x0 to x5,
/// the result in x0, a negative errno on failure.
[[gnu::always_inline]] inline long Syscall(long N, long A = 0, long B = 0, long C = 0, long D = 0) {
  register long X8 asm("x8") = N;
  register long X0 asm("x0") = A;
  register long X1 asm("x1") = B;
  register long X2 asm("x2") = C;
  register long X3 asm("x3") = D;
  asm volatile("svc #0" : "+r"(X0) : "r"(X8), "r"(X1), "r"(X2), "r"(X3) : "memory");
  return X0;
}

/// A raw system call of five arguments, the fifth in x4.
[[gnu::always_inline]] inline long Syscall5(long N, long A, long B, long C, long D, long E) {
  register long X8 asm("x8") = N;
  register long X0 asm("x0") = A;
  register long X1 asm("x1") = B;
  register long X2 asm("x2") = C;
  register long X3 asm("x3") = D;
  register long X4 asm("x4") = E;
  asm volatile("svc #0" : "+r"(X0) : "r"(X8), "r"(X1), "r"(X2), "r"(X3), "r"(X4) : "memory");
  return X0;
}

/// A raw system call of six arguments, the sixth in x5.
[[gnu::always_inline]] inline long Syscall6(long N, long A, long B, long C, long D, long E,
                                            long F) {
  register long X8 asm("x8") = N;
  register long X0 asm("x0") = A;
  register long X1 asm("x1") = B;
  register long X2 asm("x2") = C;
  register long X3 asm("x3") = D;
  register long X4 asm("x4") = E;
  register long X5 asm("x5") = F;
  asm volatile("svc #0"
               : "+r"(X0)
               : "r"(X8), "r"(X1), "r"(X2), "r"(X3), "r"(X4), "r"(X5)
               : "memory");
  return X0;
}

// arm64 has its own values for these two (x86-64's would make the kernel
// take the refusal of links for O_DIRECT and O_LARGEFILE).
constexpr int ODirectory = 040000, ONoFollow = 0100000;

/// struct sigaction as rt_sigaction takes it. Without SA_RESTORER the kernel
/// returns from a handler through its own code (the vDSO's).
struct SignalAction {
  void (*Handler)(int);
  unsigned long Flags;
  void (*Restorer)();
  uint64_t Mask;
};
static_assert(sizeof(SignalAction) == 32);

/// The action that runs Handler with Flags and an empty mask.
inline SignalAction ActionOf(void (*Handler)(int), unsigned long Flags) {
  return {Handler, Flags, nullptr, 0};
}

}  // namespace runtime::linux

// struct stat, and readlink, access, rename, poll and getpgrp by their
// generic forms.
#include "runtime/linux/generic.h"
