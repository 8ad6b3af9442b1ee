// keva -d and -t decode with the self-extractor's own decoder and buffers
// (selfextract/decoder.h), its fast groups included, so that keva rebuilds
// a file at the self-extractor's pace and by the same code. keva::Decode
// (decode.h) stays the per-item reference that the tests and the fuzzers
// hold both against. This file gives the decoder its two ends: InBuf is
// filled from keva's reader, and the bytes it sends out go to keva's writer.
#pragma once

#include "keva/byte_stream.h"
#include "keva/decode.h"
#include "keva/header.h"

namespace keva {

/// Decodes the coded stream that follows the header h from in to out, as
/// Decode does. Afterwards in stands right after the last byte the decode
/// took, with the bytes before it at hand for LastBytes, as after Decode.
DecodeResult SfxDecode(ByteReader& in, const Header& h, ByteWriter& out,
                       const DecodeProgress& progress = nullptr);

}  // namespace keva
