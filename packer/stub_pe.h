// The unpacker at the head of a packed Windows program (stub_pe.S), as the
// pack tool sees it: the parameters it fills in, which lie first in the
// unpacker's bytes, and where the code begins behind them. The code ends
// where the decoder of stub.S (KevaUnpack, up to the Linux unpacker's own
// parameters) is put, byte for byte: the packed file runs the very decoder
// that the tool and the tests run on the host.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "packer/stub.h"

namespace pack {

/// The parameters, all addresses in the program's memory (its base is
/// fixed), in the order of stub_pe.S's Params.
struct PeStubParams {
  uint64_t ScratchAt;  ///< where the image is decoded: fresh memory, the byte before it 0
  uint64_t ImageSize;
  uint64_t ProbsAt;  ///< KEVA_PROB_BYTES of read-write memory
  uint64_t StreamAt;
  uint64_t ImageAt;  ///< where the image is copied to: the first section
  uint64_t IatAt;    ///< the program's import address table, as linked: the names' places
  uint64_t NamesAt;  ///< what makes such a place the address of its name: the base, and 2
  uint64_t DllAt;    ///< the DLL's name, in the unpacker's import tables
  uint64_t CellAt;   ///< the Value of the program's length stamp
  uint64_t CodeAt;   ///< the pages made read-execute once the image is in place
  uint64_t CodeSize;
  uint64_t ProtectAt;    ///< where the loader put VirtualProtect's address
  uint64_t ExitAt;       ///< and ExitProcess's
  uint64_t EntryAt;      ///< the program's entry point
  uint64_t StdHandleAt;  ///< where the loader put GetStdHandle's address
  uint64_t WriteAt;      ///< WriteFile's
  uint64_t LoadAt;       ///< LoadLibraryA's
  uint64_t FindAt;       ///< GetProcAddress's
  uint64_t LastAt;       ///< the section's last byte, never 0 in the file
};

/// The functions the unpacker calls, which the loader finds; the
/// program's own it finds by their names with the last two.
inline constexpr const char* PeStubImports[] = {"VirtualProtect", "ExitProcess",  "GetStdHandle",
                                                "WriteFile",      "LoadLibraryA", "GetProcAddress"};

/// The decoder's bytes in the Linux unpacker: KevaUnpack up to its parameters.
inline const uint8_t* DecoderBegin() {
  return reinterpret_cast<const uint8_t*>(&KevaUnpack);
}
inline const uint8_t* DecoderEnd() {
  uintptr_t End = reinterpret_cast<uintptr_t>(KevaStubEnd);
  return reinterpret_cast<const uint8_t*>(End - StampCellSize - sizeof(StubParams));
}

}  // namespace pack

extern "C" {
/// The unpacker's bytes: its parameters, the copy of the length stamp, then
/// the code from KevaPeEntry on, which the decoder's bytes must follow.
extern const uint8_t KevaPeStubBegin[], KevaPeEntry[], KevaPeStubEnd[];
}
