// keva -d and -t decode with the self-extractor's own decoder and buffers
// (selfextract/decoder.h), its fast groups included, so that keva rebuilds
// a file at the self-extractor's pace and by the same code. keva::Decode
// (decode.h) stays the per-item reference that the tests and the fuzzers
// hold both against. This file gives the decoder its two ends: InBuf is
// filled from keva's reader, and the bytes it sends out go to keva's writer.
#ifndef KEVA_CLI_SFX_DECODE_H_
#define KEVA_CLI_SFX_DECODE_H_

#include "byte_stream.h"
#include "decode.h"
#include "header.h"

namespace keva {

/// Decodes the coded stream that follows the header h from in to out, as
/// Decode does. Afterwards in stands right after the last byte the decode
/// took, with the bytes before it at hand for LastBytes, as after Decode.
DecodeResult SfxDecode(ByteReader& in, const Header& h, ByteWriter& out,
                       const DecodeProgress& progress = nullptr);

}  // namespace keva

#endif  // KEVA_CLI_SFX_DECODE_H_
