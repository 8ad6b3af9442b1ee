// The packed program on disk: an ELF header and three program headers, the
// last of which (the stack's) ends in the first bytes of the unpacker
// (stub.S) with its parameters and the copy of the length stamp, and the
// stream. One read-execute segment holds the whole file, loaded 1
// MiB below the program; one read-write segment with no file bytes covers
// the program's pages and the unpacker's probabilities; the stack is not
// executable. The program's own pages thus come as zeros, the unpacker
// fills them and makes the code's read-execute.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "packer/program.h"

namespace pack {

/// The bytes in front of the unpacker: the ELF header, two program headers
/// and the type and flags of the third.
constexpr size_t PackedHeadersSize = 184;

/// The packed file of P, whose image Stream holds, with the unpacker Stub
/// (its bytes up to the stream: stub.S's for x86-64); on a program too
/// large for the room below it, says so in Error.
bool PackedFile(const Program& P, const std::vector<uint8_t>& Stub,
                const std::vector<uint8_t>& Stream, std::vector<uint8_t>& File, std::string& Error);

}  // namespace pack
