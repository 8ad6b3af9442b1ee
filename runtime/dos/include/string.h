// The C library's <string.h> as far as the DOS programs have it: the memory
// routines of runtime/dos/memory.cc. The DOS build puts this folder before
// the system's headers, which are for the host and not for a 16-bit target.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* memcpy(void* To, const void* From, size_t Count);
void* memmove(void* To, const void* From, size_t Count);
void* memset(void* To, int Value, size_t Count);
int memcmp(const void* A, const void* B, size_t Count);
size_t strlen(const char* S);

#ifdef __cplusplus
}
#endif
