// The data check of the integrity record: three CRC-32C side by side. The
// original's bytes are cut into 8-byte words counted from its first byte,
// and word i goes to stream i mod 3 (the last word may be short); each
// stream gets its own CRC-32C. A burst of damage up to 32 bits long lies
// within one word or spans two, which go to two streams, and a CRC-32 catches
// every burst of up to 32 bits in what it covers; other damage slips through
// all three with a chance of about 2^-96.
//
// CRC-32C is the Castagnoli CRC of iSCSI, ext4 and SSE4.2: the polynomial
// 0x82F63B78 with its bits reflected, the state started at and finished
// with 0xFFFFFFFF. The three streams are there for speed: x86-64 processors
// with SSE4.2 compute eight bytes of CRC-32C in one instruction, which
// takes three cycles to give its result but can start every cycle, so
// three independent chains keep it busy; aarch64's CRC32CX does the same
// where the processor has it (the kernel's AT_HWCAP, which the Linux
// run-time's start-up keeps in KevaHardwareCaps). riscv64 takes a word at
// a time by Zbc's carry-less multiplication where the kernel's riscv_hwprobe
// says every processor has it, and otherwise a byte at a time by a table of
// 1 KiB that the check's start makes in static storage (the stored program
// carries the loop, not the table), some six times the bitwise step's speed. Elsewhere (no SSE4.2,
// aarch64 without it, DOS, 386) a bitwise step without a table gives the same values, slowly but in
// a few bytes of code.
//
// Freestanding: no C library, no heap, no stored table.
#pragma once

#include <stdint.h>

namespace format {

constexpr int CheckStreams = 3;
constexpr int CheckWordBytes = 8;  ///< each word goes whole to one stream
/// One word for each stream: the pattern that repeats.
constexpr int CheckStripeBytes = CheckStreams * CheckWordBytes;

/// A check under way. All zero, as static storage starts, is a check of no
/// bytes that takes the bitwise step.
struct Check {
  uint32_t Crc[CheckStreams];  ///< each stream's CRC-32C so far, finished, stream 0 first
  uint32_t Position;           ///< bytes added so far, modulo CheckStripeBytes
  bool ByInstruction;          ///< the processor's way: SSE4.2's or CRC32CX, riscv64's table
  bool ByZbc;                  ///< riscv64's way is Zbc's carry-less multiplication
};

/// Crc (0 at the start) carried on over the Len bytes at Data: CRC-32C, bit by bit.
uint32_t Crc32c(uint32_t Crc, const uint8_t* Data, uint32_t Len);

/// Makes C a check of no bytes, by the instruction where the processor has it.
void StartCheck(Check& C);

/// Adds the next Len bytes to C: pieces of any length give together the
/// check of the bytes they make.
void AddToCheck(Check& C, const uint8_t* Data, uint32_t Len);

}  // namespace format
