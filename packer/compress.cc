#include "packer/compress.h"

#include "packer/matchfinder.h"
#include "packer/model.h"
#include "packer/parse.h"
#include "packer/rangeencoder.h"

namespace pack {
namespace {

// The longest match looked for: longer than any run of zeros between two
// segments of a program, so that one match covers it.
constexpr uint32_t MaxMatch = 1 << 16;
// The parse looks this many bytes ahead at the prices of the moment, and
// then codes the items of the first CommitBytes of them, so that the
// prices it parses with are never far behind the model's.
constexpr size_t Horizon = 2048;
constexpr size_t CommitBytes = 128;

}  // namespace

std::vector<uint8_t> Compress(const std::vector<uint8_t>& Image) {
  MatchTable Matches = FindMatches(Image, MaxMatch);
  Model M;
  RangeEncoder E;
  size_t Pos = 0;
  while (Pos < Image.size()) {
    std::vector<Item> Items = ParseAhead(Image, Matches, Pos, Horizon, M);
    size_t End = Image.size() - Pos <= Horizon ? Image.size() : Pos + CommitBytes;
    for (size_t I = 0; I < Items.size() && Pos < End; ++I) {
      CodeItem(E, M, Items[I], Pos ? Image[Pos - 1] : 0, Image[Pos]);
      Pos += Items[I].Len;
    }
  }
  return Finish(E);
}

}  // namespace pack
