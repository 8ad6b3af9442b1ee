// The extensions of the riscv64 processors this process may run on, as the
// kernel's riscv_hwprobe call (Linux 6.4 and later) tells them: the bits of
// its key RISCV_HWPROBE_KEY_IMA_EXT_0 for all online processors. A kernel
// without the call, or qemu-user without it, answers with an error: then
// none is known, and the portable routines are taken.
#include <stdint.h>

#include "runtime/linux/syscall.h"

namespace {

constexpr long SysRiscvHwprobe = 258;
constexpr int64_t KeyImaExtensions = 4;

struct ProbePair {
  int64_t Key;  ///< set to -1 by a kernel that does not know it
  uint64_t Value;
};

}  // namespace

extern "C" unsigned long KevaProcessorExtensions() {
  ProbePair Pair = {KeyImaExtensions, 0};
  long Result =
      runtime::linux::Syscall5(SysRiscvHwprobe, reinterpret_cast<long>(&Pair), 1, 0, 0, 0);
  return Result == 0 && Pair.Key == KeyImaExtensions ? Pair.Value : 0;
}
