#include "keva/input_window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace keva {

void InitInput(InputWindow& w, FILE* file, size_t capacity) {
  w = InputWindow{};
  w.file = file;
  w.buf.resize(capacity);
  format::StartCheck(w.check);
}

void FillTo(InputWindow& w, uint64_t end, uint64_t keepFrom) {
  if (end <= HeldEnd(w) || w.atEnd) return;
  if (keepFrom > w.base) {
    // Drop what is no longer needed, so that the read below gets the most room.
    size_t drop = size_t(std::min<uint64_t>(keepFrom - w.base, w.len));
    std::memmove(w.buf.data(), w.buf.data() + drop, w.len - drop);
    w.base += drop;
    w.len -= drop;
  }
  while (HeldEnd(w) < end && !w.atEnd) {
    size_t got = fread(w.buf.data() + w.len, 1, w.buf.size() - w.len, w.file);
    format::AddToCheck(w.check, w.buf.data() + w.len, uint32_t(got));
    w.len += got;
    if (got == 0) {
      w.atEnd = true;
      if (ferror(w.file)) {
        w.failed = true;
        w.error = errno;
      }
    }
  }
}

}  // namespace keva
