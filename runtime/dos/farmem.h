// Memory outside the program's data segment: the program segment prefix,
// the BIOS data area, the environment block, the text screen. The compiled code addresses only its
// own segment through DS, ES and SS, so these go through FS, which it never
// uses. Each access is volatile: the BIOS changes its data from interrupts.
#pragma once

#include <stdint.h>

namespace dos {

/// The program segment prefix's segment: CS, as dos.ld starts the code
/// behind it; DS is another segment where the data has one of its own.
inline uint16_t ProgramSegment() {
  uint16_t Seg;
  asm("movw %%cs, %0" : "=r"(Seg));
  return Seg;
}

inline uint8_t PeekByte(uint16_t Seg, uint16_t Off) {
  uint8_t V;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(V) : "r"(Seg), "r"(uint32_t{Off}));
  return V;
}

inline uint16_t PeekWord(uint16_t Seg, uint16_t Off) {
  uint16_t V;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(V) : "r"(Seg), "r"(uint32_t{Off}));
  return V;
}

inline void PokeWord(uint16_t Seg, uint16_t Off, uint16_t V) {
  asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:(%2)"
               :
               : "r"(Seg), "r"(V), "r"(uint32_t{Off})
               : "memory");
}

}  // namespace dos
