// The packed Windows program on disk: the program's own DOS part, a PE
// header and two sections. The first covers the program's memory, then the
// unpacker's probabilities and the room it decodes into: read-write, no
// file bytes, so it comes as zeros. The second, read-execute, holds the
// unpacker (stub_pe.S, with the decoder of stub.S), the import tables the
// loader fills in, which name the functions the unpacker calls (it looks
// the program's own up by the names in the image), and the stream. Base, alignments, subsystem,
// stack and the rest of the program's header stay as they were linked.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "packer/peprogram.h"

namespace pack {

/// The packed file of P, whose image Stream holds; on a program it cannot
/// lay out, says why in Error.
bool PackedPeFile(const PeProgram& P, const std::vector<uint8_t>& Stream,
                  std::vector<uint8_t>& File, std::string& Error);

}  // namespace pack
