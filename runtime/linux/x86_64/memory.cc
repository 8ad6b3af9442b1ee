// The memory routines the compiler may call on its own (to copy a record or
// clear an array), for programs built without a C library.
#include <stddef.h>

extern "C" {

void* memcpy(void* To, const void* From, size_t N) {
  auto* D = static_cast<unsigned char*>(To);
  auto* S = static_cast<const unsigned char*>(From);
  asm volatile("rep movsb" : "+D"(D), "+S"(S), "+c"(N) : : "memory");
  return To;
}

void* memmove(void* To, const void* From, size_t N) {
  auto* D = static_cast<unsigned char*>(To);
  auto* S = static_cast<const unsigned char*>(From);
  if (D <= S || D >= S + N) return memcpy(To, From, N);
  // Overlapping with the source below: copy from the end down.
  D += N - 1;
  S += N - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(D), "+S"(S), "+c"(N) : : "memory");
  return To;
}

void* memset(void* To, int C, size_t N) {
  auto* D = static_cast<unsigned char*>(To);
  asm volatile("rep stosb" : "+D"(D), "+c"(N) : "a"(C) : "memory");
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
