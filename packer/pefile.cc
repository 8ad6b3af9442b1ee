#include "packer/pefile.h"

#include <cstring>

#include "packer/program.h"
#include "packer/stub_pe.h"

namespace pack {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t RoundUp(uint64_t X, uint32_t To) {
  return static_cast<uint32_t>((X + To - 1) / To * To);
}

template <class T>
void Put(Bytes& To, size_t At, const T& Value) {
  if (To.size() < At + sizeof Value) To.resize(At + sizeof Value, 0);
  std::memcpy(To.data() + At, &Value, sizeof Value);
}

template <class T>
void Append(Bytes& To, const T& Value) {
  Put(To, To.size(), Value);
}

void Align(Bytes& B, size_t To) {
  B.resize(RoundUp(B.size(), static_cast<uint32_t>(To)), 0);
}

/// The second section's contents, as offsets from its start.
struct Unpacker {
  Bytes Contents;
  uint32_t IatAt = 0, IatSize = 0, DescriptorsAt = 0, DllAt = 0, StreamAt = 0;
};

// A function's slot in the unpacker's IAT, which follows PeStubImports.
uint32_t SlotOf(const Unpacker& U, const char* Name) {
  uint32_t I = 0;
  while (std::strcmp(PeStubImports[I], Name) != 0) ++I;
  return U.IatAt + 8 * I;
}

// The import tables at the end of U.Contents, at the section address Rva,
// for the functions the unpacker calls (it looks the program's own up by
// name): the address table, which the loader both reads (there is no
// lookup table: 8 bytes a function less) and fills in, the descriptors, the
// DLL's name and the names of the functions.
void AppendImports(const PeProgram& P, uint32_t Rva, Unpacker& U) {
  constexpr size_t Count = sizeof PeStubImports / sizeof PeStubImports[0];
  Align(U.Contents, 8);
  U.IatAt = static_cast<uint32_t>(U.Contents.size());
  U.IatSize = static_cast<uint32_t>(8 * (Count + 1));
  U.DescriptorsAt = U.IatAt + U.IatSize;
  U.DllAt = U.DescriptorsAt + 2 * sizeof(pe::ImportDescriptor);
  U.Contents.resize(U.DllAt, 0);
  Put(U.Contents, U.DescriptorsAt, pe::ImportDescriptor{0, 0, 0, Rva + U.DllAt, Rva + U.IatAt});
  U.Contents.insert(U.Contents.end(), P.Dll.c_str(), P.Dll.c_str() + P.Dll.size() + 1);
  for (size_t I = 0; I < Count; ++I) {
    Align(U.Contents, 2);
    Put(U.Contents, U.IatAt + 8 * I, uint64_t{Rva + U.Contents.size()});
    Append(U.Contents, uint16_t{0});  // no hint: the loader looks the name up
    const char* Name = PeStubImports[I];
    U.Contents.insert(U.Contents.end(), Name, Name + std::strlen(Name) + 1);
  }
}

// Where the unpacker's memory lies behind the program's: the
// probabilities, then the room for the image, the byte before it never
// written.
struct Memory {
  uint32_t ProbsAt, ScratchAt, End;
};

Memory MemoryOf(const PeProgram& P) {
  uint32_t ProbsAt = RoundUp(P.Optional.SizeOfImage, 16);
  uint32_t ScratchAt = ProbsAt + KEVA_PROB_BYTES + 16;
  return {ProbsAt, ScratchAt, ScratchAt + static_cast<uint32_t>(P.Image.size())};
}

void FillParams(const PeProgram& P, const Memory& M, uint32_t Rva, Unpacker& U) {
  uint64_t Base = P.Optional.ImageBase;
  PeStubParams Params{Base + M.ScratchAt,
                      P.Image.size(),
                      Base + M.ProbsAt,
                      Base + Rva + U.StreamAt,
                      Base + P.ImageRva,
                      Base + P.IatRva,
                      Base + 2,
                      Base + Rva + U.DllAt,
                      Base + P.ImageRva + P.CellOffset + StampCellSize - 4,
                      Base + P.ImageRva,
                      P.CodeSize,
                      Base + Rva + SlotOf(U, "VirtualProtect"),
                      Base + Rva + SlotOf(U, "ExitProcess"),
                      Base + P.Optional.AddressOfEntryPoint,
                      Base + Rva + SlotOf(U, "GetStdHandle"),
                      Base + Rva + SlotOf(U, "WriteFile"),
                      Base + Rva + SlotOf(U, "LoadLibraryA"),
                      Base + Rva + SlotOf(U, "GetProcAddress"),
                      Base + Rva + U.Contents.size() - 1};
  Put(U.Contents, 0, Params);
  std::memcpy(U.Contents.data() + sizeof Params, P.Image.data() + P.CellOffset, StampCellSize);
}

// The section's contents fill its file bytes, which end at a multiple of
// FileAlignment from HeadersSize on: behind the stream, zeros, then a last
// byte that is not 0, which a file cut short lacks (stub_pe.S).
constexpr uint8_t LastByte = 0xFF;

Unpacker MakeUnpacker(const PeProgram& P, const Bytes& Stream, const Memory& M, uint32_t Rva,
                      uint32_t HeadersSize) {
  Unpacker U;
  U.Contents.assign(KevaPeStubBegin, KevaPeStubEnd);
  U.Contents.insert(U.Contents.end(), DecoderBegin(), DecoderEnd());
  AppendImports(P, Rva, U);
  U.StreamAt = static_cast<uint32_t>(U.Contents.size());
  U.Contents.insert(U.Contents.end(), Stream.begin(), Stream.end());
  U.Contents.resize(
      RoundUp(HeadersSize + U.Contents.size() + 1, P.Optional.FileAlignment) - HeadersSize, 0);
  U.Contents.back() = LastByte;
  FillParams(P, M, Rva, U);
  return U;
}

// The program's own header with what the packed file changes: where it
// starts, its sizes, its two directories.
pe::OptionalHeader OptionalHeaderOf(const PeProgram& P, const Memory& M, const Unpacker& U,
                                    uint32_t Rva, uint32_t HeadersSize) {
  pe::OptionalHeader O = P.Optional;
  O.AddressOfEntryPoint = Rva + static_cast<uint32_t>(KevaPeEntry - KevaPeStubBegin);
  O.BaseOfCode = Rva;
  O.SizeOfCode = RoundUp(U.Contents.size(), O.FileAlignment);
  O.SizeOfInitializedData = 0;
  O.SizeOfUninitializedData = RoundUp(M.End - P.ImageRva, O.FileAlignment);
  O.SizeOfImage = RoundUp(Rva + U.Contents.size(), O.SectionAlignment);
  O.SizeOfHeaders = HeadersSize;
  O.CheckSum = 0;
  std::memset(O.Directories, 0, sizeof O.Directories);
  O.Directories[pe::ImportDirectory] = {Rva + U.DescriptorsAt, 2 * sizeof(pe::ImportDescriptor)};
  O.Directories[pe::IatDirectory] = {Rva + U.IatAt, U.IatSize};
  return O;
}

}  // namespace

bool PackedPeFile(const PeProgram& P, const Bytes& Stream, Bytes& File, std::string& Error) {
  Memory M = MemoryOf(P);
  uint32_t Rva = RoundUp(M.End, P.Optional.SectionAlignment);
  size_t HeadersEnd = P.DosPart.size() + 4 + sizeof(pe::FileHeader) + sizeof(pe::OptionalHeader) +
                      2 * sizeof(pe::SectionHeader);
  uint32_t HeadersSize = RoundUp(HeadersEnd, P.Optional.FileAlignment);
  if (HeadersSize > P.ImageRva) return Error = "no room for the packed file's headers", false;
  Unpacker U = MakeUnpacker(P, Stream, M, Rva, HeadersSize);
  pe::FileHeader F = P.File;
  F.NumberOfSections = 2;
  F.PointerToSymbolTable = F.NumberOfSymbols = 0;
  pe::OptionalHeader O = OptionalHeaderOf(P, M, U, Rva, HeadersSize);

  File = P.DosPart;
  Append(File, pe::Signature);
  Append(File, F);
  Append(File, O);
  Append(File, pe::Section(".program", P.ImageRva, M.End - P.ImageRva, 0, 0,
                           pe::ScnUninitialized | pe::ScnRead | pe::ScnWrite));
  Append(File, pe::Section(".unpack", Rva, static_cast<uint32_t>(U.Contents.size()), HeadersSize,
                           O.SizeOfCode, pe::ScnCode | pe::ScnRead | pe::ScnExecute));
  File.resize(HeadersSize, 0);
  File.insert(File.end(), U.Contents.begin(), U.Contents.end());
  size_t Stamps = FindStampTags(File).size();
  if (Stamps != 1)
    return Error = "the length stamp found " + std::to_string(Stamps) + " times in the packed file",
           false;
  return true;
}

}  // namespace pack
