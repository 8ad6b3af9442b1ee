#include "runtime/syscalls.h"

#include <fcntl.h>
#include <unistd.h>

namespace runtime {
namespace {

int OpenCall(const char* Path, int Flags, mode_t Mode) { return open(Path, Flags, Mode); }

}  // namespace

const SysCalls RealSysCalls = {OpenCall, read, write, lseek, close, fstat, stat, lstat, unlink};

SysCalls Sys = RealSysCalls;

}  // namespace runtime
