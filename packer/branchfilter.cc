#include "packer/branchfilter.h"

#include <cstring>

namespace pack {
namespace {

// Where the 32-bit operand of a branch at At begins, or 0 if none does.
size_t OperandOf(const std::vector<uint8_t>& Image, size_t At) {
  if (Image[At] == 0x0F) return (Image[At + 1] & 0xF0) == 0x80 ? At + 2 : 0;
  return (Image[At] & 0xFE) == 0xE8 ? At + 1 : 0;
}

}  // namespace

void BranchFilter(std::vector<uint8_t>& Image) {
  for (size_t I = 0; I + 6 <= Image.size(); ++I) {
    size_t Operand = OperandOf(Image, I);
    if (!Operand) continue;
    // Behind the operand whether it changes or not: what decides here is
    // never changed by a later step, so the unfilter decides alike.
    I = Operand + 3;
    uint8_t Top = Image[Operand + 3];
    if (Top != 0x00 && Top != 0xFF) continue;
    uint32_t V;
    std::memcpy(&V, &Image[Operand], 4);
    uint32_t Target = V + static_cast<uint32_t>(Operand + 4);
    V = static_cast<uint32_t>(static_cast<int32_t>(Target << 7) >> 7);
    std::memcpy(&Image[Operand], &V, 4);
  }
}

}  // namespace pack
