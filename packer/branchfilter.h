// The branch filter: x86 calls and jumps hold their targets as distances
// from the instruction's end, so two calls of one routine differ in their
// bytes. Written as the target's offset in the image, they repeat, and the
// compressor finds them. KevaUnfilter (stub.S) undoes it.
#pragma once

#include <stdint.h>

#include <vector>

namespace pack {

/// At each position i with i + 6 <= the image's size: a call or jump (E8,
/// E9) or a conditional jump (0F 80..8F) whose 32-bit operand's top byte is
/// 00 or FF (a near distance, not bytes that only look like one) gets the
/// target's offset in its place, in 25 bits with their sign. The scan goes
/// on behind the operand of every such opcode, and one on from any other
/// byte. The top byte stays 00 or FF, so the unfilter makes the same
/// choices.
void BranchFilter(std::vector<uint8_t>& Image);

}  // namespace pack
