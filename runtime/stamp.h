// Length stamps: a 32-bit length compiled into a program, filled in by the
// build once the length it describes is known (tools/stamp.cc). The stamp
// lies in a section of its own behind a unique tag, so the build can find
// it in the linked file and write the value without changing the file's
// length; it is read through a volatile access, so the compiler never folds
// the placeholder into the code.
#pragma once

#include <stdint.h>

namespace runtime {

struct LengthStamp {
  char Tag[32];    ///< "KEVA-LENGTH-STAMP:" and a short name, NUL-padded
  uint32_t Value;  ///< little-endian, as the machine reads it
};

}  // namespace runtime

/// The section the stamps lie in. The build may name another: a PE file
/// cuts section names to eight characters and gives each section at least
/// 512 bytes, so the Windows build puts the stamps into its read-only data.
#ifndef KEVA_STAMP_SECTION
#define KEVA_STAMP_SECTION ".kevastamp"
#endif

/// Defines the stamp Var tagged Name with the placeholder Default.
#define KEVA_LENGTH_STAMP(Var, Name, Default)                                                 \
  [[gnu::section(KEVA_STAMP_SECTION), gnu::used]] const volatile runtime::LengthStamp Var = { \
      "KEVA-LENGTH-STAMP:" Name, Default}
