#include "runtime/keyboard.h"

#include "runtime/console.h"
#include "runtime/system.h"

namespace runtime {
namespace {

bool NoMoreKeys = false;

}  // namespace

uint8_t ReadKey() {
  CheckBreak();
  bool NoKey;
  uint8_t Key = sys::ReadKey(NoKey);
  NoMoreKeys = NoMoreKeys || NoKey;
  return Key;
}

bool NoKeyCouldBeRead() {
  return NoMoreKeys;
}

}  // namespace runtime
