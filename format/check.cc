#include "format/check.h"

#if defined(__x86_64__)
#include <cpuid.h>
#elif defined(__aarch64__)
/// The kernel's AT_HWCAP for this process, set at start-up (runtime/linux/).
extern "C" unsigned long KevaHardwareCaps;
#elif defined(__riscv)
/// The riscv_hwprobe bits of the processors' extensions (runtime/linux/riscv64/).
extern "C" unsigned long KevaProcessorExtensions();
#endif

namespace format {
namespace {

constexpr uint32_t Polynomial = 0x82F63B78;  ///< x^32 + x^28 + x^27 + ... + 1, reflected

#if defined(__x86_64__)
/// Adds the whole stripes of the bytes from Data to End (none when fewer than
/// 24 are left), each stream a chain of its own so that three instructions
/// are in flight; where they end.
[[gnu::target("sse4.2")]] const uint8_t* AddStripes(uint32_t Crc[CheckStreams], const uint8_t* Data,
                                                    const uint8_t* End) {
  uint64_t S0 = ~Crc[0], S1 = ~Crc[1], S2 = ~Crc[2];
  for (; End - Data >= CheckStripeBytes; Data += CheckStripeBytes) {
    uint64_t W0, W1, W2;  // little-endian: a word's first byte goes in first
    __builtin_memcpy(&W0, Data, 8);
    __builtin_memcpy(&W1, Data + 8, 8);
    __builtin_memcpy(&W2, Data + 16, 8);
    S0 = __builtin_ia32_crc32di(S0, W0);
    S1 = __builtin_ia32_crc32di(S1, W1);
    S2 = __builtin_ia32_crc32di(S2, W2);
  }
  Crc[0] = ~uint32_t(S0), Crc[1] = ~uint32_t(S1), Crc[2] = ~uint32_t(S2);
  return Data;
}
#elif defined(__aarch64__)
/// As on x86-64, with aarch64's CRC32CX (the CRC extension, ARMv8.1 and most
/// ARMv8.0 processors).
[[gnu::target("+crc")]] const uint8_t* AddStripes(uint32_t Crc[CheckStreams], const uint8_t* Data,
                                                  const uint8_t* End) {
  uint32_t S0 = ~Crc[0], S1 = ~Crc[1], S2 = ~Crc[2];
  for (; End - Data >= CheckStripeBytes; Data += CheckStripeBytes) {
    uint64_t W0, W1, W2;  // little-endian: a word's first byte goes in first
    __builtin_memcpy(&W0, Data, 8);
    __builtin_memcpy(&W1, Data + 8, 8);
    __builtin_memcpy(&W2, Data + 16, 8);
    S0 = __builtin_aarch64_crc32cx(S0, W0);
    S1 = __builtin_aarch64_crc32cx(S1, W1);
    S2 = __builtin_aarch64_crc32cx(S2, W2);
  }
  Crc[0] = ~S0, Crc[1] = ~S1, Crc[2] = ~S2;
  return Data;
}
#elif defined(__riscv)
/// What eight bitwise steps make of each byte of the state: made by
/// StartCheck in static storage, so that the stored program carries the
/// loop that makes it, never the table.
uint32_t ByteSteps[256];

constexpr unsigned long ExtensionZbc = 1 << 7;  ///< RISCV_HWPROBE_EXT_ZBC
/// The low 64 bits of x^96 divided by the polynomial (x^32 and the bits of
/// Polynomial, unreflected), reflected: Barrett's quotient for a word.
constexpr uint64_t WordQuotient = 0xA434F61C6F5389F8;

/// What eight bytes make of the state, the word X being the state and the
/// bytes: X times x^32 modulo the polynomial by Barrett's reduction, all
/// reflected. The quotient is the high half of X times WordQuotient (its
/// low half shifted up by one in the reflected order) plus X; the
/// remainder the top of the quotient times the polynomial.
uint32_t WordStep(uint64_t X) {
  uint64_t T;
  asm(".option push\n"
      ".option arch, +zbc\n"
      "clmul %0, %1, %2\n"
      "slli %0, %0, 1\n"
      "xor %0, %0, %1\n"
      "clmulr %0, %0, %3\n"
      ".option pop"
      : "=&r"(T)
      : "r"(X), "r"(WordQuotient), "r"(uint64_t{Polynomial} << 32));
  return static_cast<uint32_t>(T >> 32);
}

/// As on x86-64, with Zbc's carry-less multiplication.
const uint8_t* AddStripes(uint32_t Crc[CheckStreams], const uint8_t* Data, const uint8_t* End) {
  for (; End - Data >= CheckStripeBytes; Data += CheckStripeBytes)
    for (int K = 0; K < CheckStreams; ++K) {
      uint64_t W;  // little-endian: a word's first byte goes in first
      __builtin_memcpy(&W, Data + K * CheckWordBytes, 8);
      Crc[K] = ~WordStep(~Crc[K] ^ W);
    }
  return Data;
}
#endif

}  // namespace

uint32_t Crc32c(uint32_t Crc, const uint8_t* Data, uint32_t Len) {
  uint32_t State = ~Crc;
  for (; Len > 0; --Len) {
    State ^= *Data++;
    // Without a branch: a jump on the low bit would be mispredicted every other bit.
    for (int K = 0; K < 8; ++K) State = State >> 1 ^ (Polynomial & (0 - (State & 1)));
  }
  return ~State;
}

void StartCheck(Check& C) {
  C = Check{};
#if defined(__x86_64__)
  // Every x86-64 processor answers CPUID leaf 1, so the highest leaf is not asked first.
  unsigned Eax, Ebx, Ecx, Edx;
  __cpuid(1, Eax, Ebx, Ecx, Edx);
  C.ByInstruction = Ecx & bit_SSE4_2;
#elif defined(__aarch64__)
  C.ByInstruction = KevaHardwareCaps & (1 << 7);  // HWCAP_CRC32
#elif defined(__riscv)
  const uint8_t Zero = 0;
  for (uint32_t I = 0; I < 256; ++I) ByteSteps[I] = ~Crc32c(~I, &Zero, 1);
  C.ByInstruction = true;  // the table's way, or Zbc's
  C.ByZbc = KevaProcessorExtensions() & ExtensionZbc;
#endif
}

// Byte by byte, each to the stream of its word; with the instruction, at
// each start of a stripe, as many whole stripes as there are.
void AddToCheck(Check& C, const uint8_t* Data, uint32_t Len) {
  const uint8_t* End = Data + Len;
  for (;;) {
#if defined(__x86_64__) || defined(__aarch64__)
    if (C.ByInstruction && C.Position == 0) Data = AddStripes(C.Crc, Data, End);
#elif defined(__riscv)
    if (C.ByInstruction && C.ByZbc && C.Position == 0) Data = AddStripes(C.Crc, Data, End);
#endif
    if (Data == End) return;
    uint32_t& Crc = C.Crc[C.Position / CheckWordBytes];
#if defined(__riscv)
    if (C.ByInstruction) {  // a load and two operations instead of eight steps
      uint32_t State = ~Crc;
      Crc = ~(ByteSteps[(State ^ *Data++) & 0xFF] ^ State >> 8);
    } else
#endif
      Crc = Crc32c(Crc, Data++, 1);
    if (++C.Position == CheckStripeBytes) C.Position = 0;
  }
}

}  // namespace format
