#include "keva/group_writer.h"

#include "format/stream.h"

namespace keva {
namespace {

void EndItem(GroupWriter& g) {
  if (++g.items < format::ItemsPerGroup) return;
  PutBytes(*g.out, g.group, g.bytes);
  g.group[0] = 0;
  g.items = 0;
  g.bytes = 1;
}

}  // namespace

void InitGroupWriter(GroupWriter& g, ByteWriter* out) {
  g = GroupWriter{};
  g.out = out;
}

void PutLiteral(GroupWriter& g, uint8_t byte) {
  g.group[g.bytes++] = byte;
  ++g.literals;
  EndItem(g);
}

void PutReference(GroupWriter& g, int matchLen, int matchDist) {
  // The first item of a group owns the flag byte's most significant bit.
  g.group[0] |= uint8_t(0x80 >> g.items);
  g.group[g.bytes++] = uint8_t(matchLen << 4 | matchDist >> 8);
  g.group[g.bytes++] = uint8_t(matchDist & 0xFF);
  ++g.references;
  EndItem(g);
}

void FinishGroups(GroupWriter& g) {
  if (g.items > 0) PutBytes(*g.out, g.group, g.bytes);
  g.items = 0;
  g.bytes = 1;
  g.group[0] = 0;
}

}  // namespace keva
