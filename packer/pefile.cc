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
  uint32_t IatAt = 0, IatSize = 0, DescriptorsAt = 0, StreamAt = 0;
  uint32_t ProtectAt = 0, ExitAt = 0;  ///< the two functions' slots in the IAT
};

// The imports the loader resolves: the program's, then those of the
// unpacker's that the program does not import itself.
std::vector<PeImport> Imports(const PeProgram& P) {
  std::vector<PeImport> All = P.Imports;
  for (const char* Name : PeStubImports) {
    bool Has = false;
    for (const PeImport& I : P.Imports) Has |= I.Name == Name;
    if (!Has) All.push_back({0, Name});
  }
  return All;
}

uint32_t SlotOf(const std::vector<PeImport>& All, const char* Name) {
  uint32_t I = 0;
  while (All[I].Name != Name) ++I;
  return 8 * I;
}

// The import tables at the end of U.Contents, at the section address Rva:
// the address table, which the loader both reads (there is no lookup
// table: 8 bytes a function less) and fills in, the descriptors, the DLL's
// name and the names of the functions.
void AppendImports(const PeProgram& P, uint32_t Rva, Unpacker& U) {
  std::vector<PeImport> All = Imports(P);
  Align(U.Contents, 8);
  U.IatAt = static_cast<uint32_t>(U.Contents.size());
  U.IatSize = static_cast<uint32_t>(8 * (All.size() + 1));
  U.DescriptorsAt = U.IatAt + U.IatSize;
  uint32_t NameAt = U.DescriptorsAt + 2 * sizeof(pe::ImportDescriptor);
  U.Contents.resize(NameAt, 0);
  Put(U.Contents, U.DescriptorsAt, pe::ImportDescriptor{0, 0, 0, Rva + NameAt, Rva + U.IatAt});
  U.Contents.insert(U.Contents.end(), P.Dll.c_str(), P.Dll.c_str() + P.Dll.size() + 1);
  for (size_t I = 0; I < All.size(); ++I) {
    Align(U.Contents, 2);
    Put(U.Contents, U.IatAt + 8 * I, uint64_t{Rva + U.Contents.size()});
    Append(U.Contents, All[I].Hint);
    const char* Name = All[I].Name.c_str();
    U.Contents.insert(U.Contents.end(), Name, Name + All[I].Name.size() + 1);
  }
  U.ProtectAt = U.IatAt + SlotOf(All, "VirtualProtect");
  U.ExitAt = U.IatAt + SlotOf(All, "ExitProcess");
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
                      Base + Rva + U.IatAt,
                      Base + P.IatRva,
                      8 * P.Imports.size(),
                      Base + P.ImageRva + P.CellOffset + StampCellSize - 4,
                      Base + P.ImageRva,
                      P.CodeSize,
                      Base + Rva + U.ProtectAt,
                      Base + Rva + U.ExitAt,
                      Base + P.Optional.AddressOfEntryPoint};
  Put(U.Contents, 0, Params);
  std::memcpy(U.Contents.data() + sizeof Params, P.Image.data() + P.CellOffset, StampCellSize);
}

Unpacker MakeUnpacker(const PeProgram& P, const Bytes& Stream, const Memory& M, uint32_t Rva) {
  Unpacker U;
  U.Contents.assign(KevaPeStubBegin, KevaPeStubEnd);
  U.Contents.insert(U.Contents.end(), DecoderBegin(), DecoderEnd());
  AppendImports(P, Rva, U);
  U.StreamAt = static_cast<uint32_t>(U.Contents.size());
  U.Contents.insert(U.Contents.end(), Stream.begin(), Stream.end());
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
  Unpacker U = MakeUnpacker(P, Stream, M, Rva);
  size_t HeadersEnd = P.DosPart.size() + 4 + sizeof(pe::FileHeader) + sizeof(pe::OptionalHeader) +
                      2 * sizeof(pe::SectionHeader);
  uint32_t HeadersSize = RoundUp(HeadersEnd, P.Optional.FileAlignment);
  if (HeadersSize > P.ImageRva) return Error = "no room for the packed file's headers", false;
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
  Align(File, P.Optional.FileAlignment);
  size_t Stamps = FindStampTags(File).size();
  if (Stamps != 1)
    return Error = "the length stamp found " + std::to_string(Stamps) + " times in the packed file",
           false;
  return true;
}

}  // namespace pack
