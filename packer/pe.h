// The parts of a PE32+ file (a 64-bit Windows program) that the pack tool
// reads and writes, laid out as the file holds them, little-endian. Only
// what a program with no relocations, imports by name and plain sections
// needs; the names are those of the Windows headers.
#pragma once

#include <stdint.h>

namespace pack::pe {

constexpr uint16_t DosMagic = 0x5A4D;       ///< "MZ"
constexpr uint32_t Signature = 0x00004550;  ///< "PE\0\0"
constexpr uint16_t MachineAmd64 = 0x8664;
constexpr uint16_t OptionalMagic64 = 0x20B;  ///< PE32+
constexpr uint16_t RelocsStripped = 0x0001;  ///< FileHeader.Characteristics
constexpr uint16_t DynamicBase = 0x0040;     ///< OptionalHeader.DllCharacteristics
constexpr uint32_t DirectoryCount = 16;
constexpr uint32_t ImportDirectory = 1;
constexpr uint32_t IatDirectory = 12;
constexpr uint64_t ImportByOrdinal = uint64_t{1} << 63;  ///< a thunk's top bit

// Section characteristics.
constexpr uint32_t ScnCode = 0x00000020;
constexpr uint32_t ScnInitialized = 0x00000040;
constexpr uint32_t ScnUninitialized = 0x00000080;
constexpr uint32_t ScnExecute = 0x20000000;
constexpr uint32_t ScnRead = 0x40000000;
constexpr uint32_t ScnWrite = 0x80000000;

constexpr uint32_t DosLfanewAt = 0x3C;  ///< where the DOS header holds the PE header's offset

struct FileHeader {
  uint16_t Machine;
  uint16_t NumberOfSections;
  uint32_t TimeDateStamp;
  uint32_t PointerToSymbolTable;
  uint32_t NumberOfSymbols;
  uint16_t SizeOfOptionalHeader;
  uint16_t Characteristics;
};

struct DataDirectory {
  uint32_t VirtualAddress;
  uint32_t Size;
};

struct OptionalHeader {
  uint16_t Magic;
  uint8_t MajorLinkerVersion, MinorLinkerVersion;
  uint32_t SizeOfCode, SizeOfInitializedData, SizeOfUninitializedData;
  uint32_t AddressOfEntryPoint, BaseOfCode;
  uint64_t ImageBase;
  uint32_t SectionAlignment, FileAlignment;
  uint16_t MajorOperatingSystemVersion, MinorOperatingSystemVersion;
  uint16_t MajorImageVersion, MinorImageVersion;
  uint16_t MajorSubsystemVersion, MinorSubsystemVersion;
  uint32_t Win32VersionValue, SizeOfImage, SizeOfHeaders, CheckSum;
  uint16_t Subsystem, DllCharacteristics;
  uint64_t SizeOfStackReserve, SizeOfStackCommit, SizeOfHeapReserve, SizeOfHeapCommit;
  uint32_t LoaderFlags, NumberOfRvaAndSizes;
  DataDirectory Directories[DirectoryCount];
};

struct SectionHeader {
  char Name[8];
  uint32_t VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData;
  uint32_t PointerToRelocations, PointerToLinenumbers;
  uint16_t NumberOfRelocations, NumberOfLinenumbers;
  uint32_t Characteristics;
};

struct ImportDescriptor {
  uint32_t OriginalFirstThunk;  ///< the lookup table; 0: the loader reads FirstThunk's
  uint32_t TimeDateStamp;
  uint32_t ForwarderChain;
  uint32_t Name;        ///< the DLL's name
  uint32_t FirstThunk;  ///< the import address table, which the loader fills in
};

/// A section's header: Size bytes at Rva, FileSize of them at FileAt in the file.
inline SectionHeader Section(const char* Name, uint32_t Rva, uint32_t Size, uint32_t FileAt,
                             uint32_t FileSize, uint32_t Characteristics) {
  SectionHeader S{};
  for (int I = 0; I < 8 && Name[I]; ++I) S.Name[I] = Name[I];
  S.VirtualAddress = Rva;
  S.VirtualSize = Size;
  S.PointerToRawData = FileAt;
  S.SizeOfRawData = FileSize;
  S.Characteristics = Characteristics;
  return S;
}

static_assert(sizeof(FileHeader) == 20 && sizeof(OptionalHeader) == 240 &&
              sizeof(SectionHeader) == 40 && sizeof(ImportDescriptor) == 20);

}  // namespace pack::pe
