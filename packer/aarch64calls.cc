// The call filter of aarch64 (callfilter.h).
#include "packer/callfilter.h"

extern "C" void KevaArm64Calls(uint8_t* Image, size_t Size, int Undo) {
  for (size_t At = 0; At + 4 <= Size; At += 4) {
    uint32_t Word =
        Image[At] | Image[At + 1] << 8 | Image[At + 2] << 16 | uint32_t{Image[At + 3]} << 24;
    if (Word >> 26 != 0x25) continue;  // BL
    uint32_t Here = static_cast<uint32_t>(At >> 2);
    uint32_t Field = Undo ? Word - Here : Word + Here;
    Word = 0x94000000 | (Field & 0x3FFFFFF);
    for (int K = 0; K < 4; ++K) Image[At + K] = static_cast<uint8_t>(Word >> 8 * K);
  }
}
