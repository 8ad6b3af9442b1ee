// The 64-bit division the compiler calls for uint64_t / and % (decimal
// digits of a 64-bit size): a 386 divides at most 64 by 32 bits, and a
// program here has no compiler library. Long division, a bit at a time:
// 64 steps, small code, and no caller divides often. The call is made only
// after the whole-program optimisation has run, which therefore must keep
// the routine though it sees no caller (used, externally visible).
#include <stdint.h>

extern "C" [[gnu::used, gnu::externally_visible]] uint64_t __udivmoddi4(uint64_t Dividend,
                                                                        uint64_t Divisor,
                                                                        uint64_t* Remainder) {
  uint64_t Quotient = 0, Rest = 0;
  for (int Bit = 63; Bit >= 0; --Bit) {
    Rest = Rest << 1 | (Dividend >> Bit & 1);
    if (Rest >= Divisor) {
      Rest -= Divisor;
      Quotient |= uint64_t{1} << Bit;
    }
  }
  if (Remainder) *Remainder = Rest;
  return Quotient;
}
