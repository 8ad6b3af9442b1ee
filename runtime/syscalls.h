// The operating-system calls of the file layer, gathered in one table so that
// a test can replace any of them and make a read fail, a write come up short
// or a create fail with any errno, without a broken disk.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace runtime {

struct SysCalls {
  int (*Open)(const char* Path, int Flags, mode_t Mode);
  ssize_t (*Read)(int Fd, void* Buf, size_t Count);
  ssize_t (*Write)(int Fd, const void* Buf, size_t Count);
  off_t (*Seek)(int Fd, off_t Offset, int Whence);
  int (*Close)(int Fd);
  int (*FStat)(int Fd, struct stat* St);
  int (*Stat)(const char* Path, struct stat* St);
  int (*LStat)(const char* Path, struct stat* St);
  int (*Unlink)(const char* Path);
};

/// The calls in use; starts as the real ones.
extern SysCalls Sys;

/// The real calls, for a test to restore or to wrap.
extern const SysCalls RealSysCalls;

}  // namespace runtime
