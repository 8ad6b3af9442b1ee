#include "runtime/shownname.h"

namespace runtime {
namespace {

bool IsContinuation(uint8_t C) {
  return (C & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at S, or 0. The second byte's range
// depends on the first, which rules out overlong forms, surrogates and code
// points above U+10FFFF.
int SequenceLength(const uint8_t* S, int Len) {
  uint8_t Lead = S[0];
  int Need = Lead >= 0xC2 && Lead <= 0xDF   ? 2
             : Lead >= 0xE0 && Lead <= 0xEF ? 3
             : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                            : 0;
  if (Need == 0 || Len < Need) return 0;
  uint8_t Low = Lead == 0xE0 ? 0xA0 : Lead == 0xF0 ? 0x90 : 0x80;
  uint8_t High = Lead == 0xED ? 0x9F : Lead == 0xF4 ? 0x8F : 0xBF;
  if (S[1] < Low || S[1] > High) return 0;
  for (int I = 2; I < Need; ++I)
    if (!IsContinuation(S[I])) return 0;
  return Need;
}

}  // namespace

int NextCharacter(const uint8_t* S, int Len, bool& Shown) {
  if (S[0] < 0x80) {
    Shown = S[0] >= 32 && S[0] != 127;
    return 1;
  }
  int Length = SequenceLength(S, Len);
  if (Length == 0) {
    Shown = false;
    return 1;
  }
  // The first three bytes of a sequence (of two: then 0). Masked: the C1
  // controls, U+0080 to U+009F (C2 80 to C2 9F); and the controls of the
  // text's direction, which make a name read as another (U+202E turns
  // "txt.exe" around): U+061C (D8 9C), U+200E and U+200F (E2 80 8E/8F),
  // U+202A to U+202E (E2 80 AA-AE), U+2066 to U+2069 (E2 81 A6-A9).
  uint32_t Key = S[0] << 16 | S[1] << 8 | (Length > 2 ? S[2] : 0);
  Shown = !(Key - 0xC28000 < 0x2000 || Key == 0xD89C00 || Key - 0xE2808E < 2 ||
            Key - 0xE280AA < 5 || Key - 0xE281A6 < 4);
  return Length;
}

[[gnu::noinline]] Text ShownName(const Text& Name) {
  Text Shown;
  for (int I = 1; I <= Name.Len;) {
    bool Plain;
    int Length = NextCharacter(Name.Ch + I, Name.Len - I + 1, Plain);
    if (!Plain) AppendChar(Shown, '?');
    for (int J = 0; Plain && J < Length; ++J) AppendChar(Shown, Name.Ch[I + J]);
    I += Length;
  }
  return Shown;
}

}  // namespace runtime
