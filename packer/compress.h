// The packer's compressor: an image in, the stream that KevaUnpack decodes
// out. LZ77 over the whole image (the unpacker's output is its window),
// parsed for the fewest bits, then range coded on the model of model.h.
#pragma once

#include <stdint.h>

#include <vector>

namespace pack {

std::vector<uint8_t> Compress(const std::vector<uint8_t>& Image);

}  // namespace pack
