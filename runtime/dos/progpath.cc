#include "runtime/dos/progpath.h"

#include <stdint.h>

#include "runtime/dos/cmdtail.h"
#include "runtime/dos/farmem.h"

namespace dos {
namespace {

constexpr uint16_t EnvironmentAt = 0x2C;     // in the PSP: the environment's segment
constexpr uint16_t CommandTailAt = 0x80;     // in the PSP: the command tail
constexpr uint16_t EnvironmentMax = 0x8000;  // DOS keeps the block below 32 KB

}  // namespace

void ProgramPathName(char (&Path)[ProgramPathMax]) {
  int Len = 0;
  uint16_t Env = PeekWord(ProgramSegment(), EnvironmentAt);
  // Two NULs end the variables: the last one's and the empty string's.
  uint16_t At = 0;
  while (Env != 0 && At < EnvironmentMax && PeekWord(Env, At) != 0) ++At;
  At += 2;
  // A count of the strings that follow (none: 0), then the path.
  if (Env != 0 && At < EnvironmentMax && PeekWord(Env, At) != 0)
    for (At += 2; At < EnvironmentMax && Len < ProgramPathMax - 1; ++At, ++Len)
      if ((Path[Len] = static_cast<char>(PeekByte(Env, At))) == 0) break;
  Path[Len] = 0;
}

const uint8_t* CommandTail() {
  static uint8_t Tail[CommandTailSize];
  for (int At = 0; At < CommandTailSize; ++At)
    Tail[At] = PeekByte(ProgramSegment(), static_cast<uint16_t>(CommandTailAt + At));
  return Tail;
}

runtime::Text ProgramPath() {
  char Path[ProgramPathMax];
  ProgramPathName(Path);
  return runtime::TextOf(Path);
}

}  // namespace dos
