#include "runtime/text.h"

namespace runtime {

Text TextOf(const char* S) {
  Text T;
  Append(T, S);
  return T;
}

void Append(Text& T, const Text& S) {
  for (int I = 1; I <= S.Len && T.Len < TextMax; ++I) T.Ch[++T.Len] = S.Ch[I];
}

void Append(Text& T, const char* S) {
  for (; *S && T.Len < TextMax; ++S) T.Ch[++T.Len] = static_cast<uint8_t>(*S);
}

bool Equals(const Text& T, const char* S) {
  int I = 1;
  for (; *S; ++S, ++I)
    if (I > T.Len || T.Ch[I] != static_cast<uint8_t>(*S)) return false;
  return I == T.Len + 1;
}

}  // namespace runtime
