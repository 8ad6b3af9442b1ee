// The call filters of aarch64 and riscv64, as the branch filter is x86's
// (branchfilter.h): a call holds its target as a distance from itself, so
// two calls of one routine differ in their bits; written as the target's
// place in the image, they repeat, and the compressor finds them. Each
// routine both filters (Undo 0, the pack tool) and unfilters (Undo 1, the
// processor's unpacker, and the pack tool's check of its stream): the one
// source for both directions. Freestanding, like unpack.cc.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {
/// aarch64: each BL (top six bits 100101) at a 4-byte offset of the Size
/// bytes at Image; its 26-bit word distance becomes the target's word
/// offset in the image, modulo 2^26, or back.
void KevaArm64Calls(uint8_t* Image, size_t Size, int Undo);
/// riscv64: each JAL with the return address in ra (x1) at a 2-byte offset;
/// its 20-bit halfword distance becomes the target's halfword offset, modulo
/// 2^20, or back. The scan goes on behind each such call and one halfword on
/// from anything else: what it decides on (the low 12 bits) never changes.
void KevaRiscv64Calls(uint8_t* Image, size_t Size, int Undo);
}
