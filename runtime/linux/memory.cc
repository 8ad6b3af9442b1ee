// The memory routines the compiler may call on its own (to copy a record or
// clear an array), for programs built without a C library, in plain loops:
// the processors without a string instruction of their own (x86-64 has
// runtime/linux/x86_64/memory.cc). The build compiles this file with
// -fno-tree-loop-distribute-patterns, so that a loop is not turned back
// into a call of the routine it is.
#include <stddef.h>

extern "C" {

void* memcpy(void* To, const void* From, size_t N) {
  auto* D = static_cast<unsigned char*>(To);
  auto* S = static_cast<const unsigned char*>(From);
  while (N--) *D++ = *S++;
  return To;
}

void* memmove(void* To, const void* From, size_t N) {
  auto* D = static_cast<unsigned char*>(To);
  auto* S = static_cast<const unsigned char*>(From);
  if (D <= S || D >= S + N) return memcpy(To, From, N);
  // Overlapping with the source below: copy from the end down.
  while (N--) D[N] = S[N];
  return To;
}

void* memset(void* To, int C, size_t N) {
  auto* D = static_cast<unsigned char*>(To);
  while (N--) *D++ = static_cast<unsigned char>(C);
  return To;
}

int memcmp(const void* A, const void* B, size_t N) {
  auto* P = static_cast<const unsigned char*>(A);
  auto* Q = static_cast<const unsigned char*>(B);
  for (; N--; ++P, ++Q)
    if (*P != *Q) return *P - *Q;
  return 0;
}

}  // extern "C"
