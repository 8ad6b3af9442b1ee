// The call filter of riscv64 (callfilter.h). The image is read and written
// a halfword at a time: instructions lie at even offsets, and riscv64 has
// no unaligned word access to count on.
#include "packer/callfilter.h"

extern "C" void KevaRiscv64Calls(uint8_t* Image, size_t Size, int Undo) {
  auto* Half = reinterpret_cast<uint16_t*>(Image);
  int32_t Step = Undo ? -1 : 1;
  for (size_t At = 0; At + 2 <= Size / 2; ++At) {
    if ((Half[At] & 0xFFF) != 0x0EF) continue;  // not JAL ra
    uint32_t Word = Half[At] | uint32_t{Half[At + 1]} << 16;
    // imm[20|10:1|11|19:12] in bits 31..12, as a halfword distance.
    uint32_t D = (Word >> 31) << 19 | (Word >> 21 & 0x3FF) | (Word >> 20 & 1) << 10 |
                 (Word >> 12 & 0xFF) << 11;
    D += static_cast<uint32_t>(Step * static_cast<int32_t>(At));
    Word = (Word & 0xFFF) | (D >> 19 & 1) << 31 | (D & 0x3FF) << 21 | (D >> 10 & 1) << 20 |
           (D >> 11 & 0xFF) << 12;
    Half[At] = static_cast<uint16_t>(Word);
    Half[++At] = static_cast<uint16_t>(Word >> 16);
  }
}
