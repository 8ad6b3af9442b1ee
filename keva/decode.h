// The KEVA decoder: coded stream in, original bytes out, by the same rules as
// the self-extractor, so that `keva -d` and `keva -t` give what a
// self-extracting file would give.
#pragma once

#include <cstdint>
#include <functional>

#include "keva/byte_stream.h"
#include "keva/header.h"

namespace keva {

struct DecodeResult {
  uint64_t written = 0;        ///< bytes of the original produced
  bool complete = false;       ///< the original size was reached
  bool outsideWindow = false;  ///< a reference named a window position that does not exist
};

/// Called now and then with the number of bytes produced so far.
using DecodeProgress = std::function<void(uint64_t written)>;

/// Decodes the coded stream that follows the header h from in to out. Decoding
/// ends when the original size is reached or the data runs out; a stream that
/// would read or store outside the window ends it too, with outsideWindow set.
DecodeResult Decode(ByteReader& in, const Header& h, ByteWriter& out,
                    const DecodeProgress& progress = nullptr);

}  // namespace keva
