// Raw Linux system calls on x86-64: the number in rax, up to six arguments in
// rdi, rsi, rdx, r10, r8, r9; the kernel gives the result in rax, a negative
// errno on failure, and clobbers rcx and r11. No C library stands between.
#pragma once

#include <stdint.h>

#ifdef linux
#error "build as strict C++ (-std=c++20, no GNU extensions): there 'linux' is no macro but a namespace"
#endif

namespace runtime::linux {

[[gnu::always_inline]] inline long Syscall(long N, long A = 0, long B = 0, long C = 0, long D = 0) {
  long R;
  register long R10 asm("r10") = D;
  asm volatile("syscall" : "=a"(R) : "a"(N), "D"(A), "S"(B), "d"(C), "r"(R10) : "rcx", "r11", "memory");
  return R;
}

/// A call of five arguments (the fifth in r8).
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

}  // namespace runtime::linux
