// The linked Windows program that the pack tool packs, as the Windows
// loader sees it: its headers, its image (every section's file bytes at
// their places from the first section on, the gaps as zeros), which pages
// hold its code, what it imports and where its length stamp lies. The
// program is laid out as runtime/windows/program.ld lays it out: a fixed base
// and no relocations, code and read-only data in the first section, data
// read-write behind it, imports by name from kernel32 only.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "packer/pe.h"

namespace pack {

/// A function imported by name: the hint is the loader's first guess at
/// its place in the DLL's table of names.
struct PeImport {
  uint16_t Hint = 0;
  std::string Name;
};

struct PeProgram {
  std::vector<uint8_t> DosPart;  ///< the file before the PE header: DOS header and stub
  pe::FileHeader File{};
  pe::OptionalHeader Optional{};
  std::vector<uint8_t> Image;  ///< the import tables in it zeroed but for the address table
                               ///< and the names it leads to, which the unpacker looks up
  uint32_t ImageRva = 0;       ///< the first section's address, less the base
  uint32_t CodeSize = 0;       ///< the first section's pages, read-execute
  std::string Dll;             ///< the one DLL imported from
  std::vector<PeImport> Imports;
  uint32_t IatRva = 0;    ///< the import address table the program's calls go through
  size_t CellOffset = 0;  ///< the length stamp, from the image's start
};

/// Reads File into P; on a file it cannot pack, says why in Error.
bool ReadPeProgram(const std::vector<uint8_t>& File, PeProgram& P, std::string& Error);

/// Whether File begins as a DOS or Windows program does ("MZ").
bool IsDosFamily(const std::vector<uint8_t>& File);

}  // namespace pack
