#include "runtime/dos/vectors.h"

#include "runtime/dos/farmem.h"

namespace dos {

FarPtr GetVector(uint8_t Number) {
  // The answer comes in ES:BX; the compiled code takes ES for the program's
  // segment, so it is kept around the call.
  uint32_t Ax = 0x3500u | Number, Bx, Seg;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
               : "+a"(Ax), "=r"(Seg), "=b"(Bx));
  return {static_cast<uint16_t>(Bx), static_cast<uint16_t>(Seg)};
}

void SetVector(uint8_t Number, FarPtr Handler) {
  uint32_t Ax = 0x2500u | Number;
  asm volatile("pushw %%ds\n\tmovw %w1, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(Ax)
               : "r"(uint32_t{Handler.Seg}), "d"(uint32_t{Handler.Off})
               : "memory");
}

FarPtr OwnHandler(void (*Handler)()) {
  return {static_cast<uint16_t>(reinterpret_cast<uintptr_t>(Handler)), ProgramSegment()};
}

}  // namespace dos
