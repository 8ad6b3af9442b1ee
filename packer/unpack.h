// The packed stream's decoder in C++ (unpack.cc): what the unpackers of
// aarch64 and riscv64 run, and what the pack tool checks every stream with.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "packer/stub.h"

extern "C" {
/// Decodes Stream into the Size bytes at Image, with Probs (KEVA_PROB_BYTES,
/// 4-aligned) as its working memory; Image[-1] must be readable and 0. The
/// stream is read no further than its encoder wrote it.
void KevaDecodeStream(uint8_t* Image, const uint8_t* Stream, size_t Size, void* Probs);
}
