#include "packer/peprogram.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "packer/program.h"

namespace pack {
namespace {

using Bytes = std::vector<uint8_t>;

template <class T>
bool ReadAt(const Bytes& From, uint64_t At, T& Value) {
  if (At > From.size() || sizeof Value > From.size() - At) return false;
  std::memcpy(&Value, From.data() + At, sizeof Value);
  return true;
}

bool ReadHeaders(const Bytes& File, PeProgram& P, std::vector<pe::SectionHeader>& Sections) {
  uint32_t PeAt = 0, Sig = 0;
  if (!IsDosFamily(File) || !ReadAt(File, pe::DosLfanewAt, PeAt) || !ReadAt(File, PeAt, Sig) ||
      Sig != pe::Signature || !ReadAt(File, PeAt + 4, P.File) ||
      !ReadAt(File, PeAt + 4 + sizeof P.File, P.Optional))
    return false;
  if (P.File.Machine != pe::MachineAmd64 || P.Optional.Magic != pe::OptionalMagic64 ||
      P.File.SizeOfOptionalHeader != sizeof P.Optional ||
      P.Optional.NumberOfRvaAndSizes != pe::DirectoryCount || P.File.NumberOfSections == 0)
    return false;
  Sections.resize(P.File.NumberOfSections);
  uint64_t TableAt = PeAt + 4 + sizeof P.File + sizeof P.Optional;
  for (size_t I = 0; I < Sections.size(); ++I)
    if (!ReadAt(File, TableAt + I * sizeof(pe::SectionHeader), Sections[I])) return false;
  P.DosPart.assign(File.begin(), File.begin() + PeAt);
  return true;
}

// Loaded where it was linked, with nothing but its imports for the loader
// to do: the packed file carries no other directory.
bool CheckFixed(const PeProgram& P, std::string& Error) {
  if (!(P.File.Characteristics & pe::RelocsStripped) ||
      (P.Optional.DllCharacteristics & pe::DynamicBase))
    return Error = "the program is not linked at a fixed base", false;
  for (uint32_t I = 0; I < pe::DirectoryCount; ++I)
    if (I != pe::ImportDirectory && I != pe::IatDirectory && P.Optional.Directories[I].Size)
      return Error = "the program has a directory of kind " + std::to_string(I) +
                     ", which the packed file cannot carry",
             false;
  return true;
}

// The first section holds the code and is never written; every later one
// is data, read-write and never executed, and they follow in address order.
bool CheckSections(const Bytes& File, const std::vector<pe::SectionHeader>& S, std::string& Error) {
  if ((S[0].Characteristics & (pe::ScnExecute | pe::ScnWrite)) != pe::ScnExecute)
    return Error = "the first section is not read-execute", false;
  for (size_t I = 0; I < S.size(); ++I) {
    if (uint64_t{S[I].PointerToRawData} + S[I].SizeOfRawData > File.size())
      return Error = "a section lies beyond the file's end", false;
    if (I == 0) continue;
    if ((S[I].Characteristics & (pe::ScnExecute | pe::ScnWrite)) != pe::ScnWrite)
      return Error = "a section behind the first is not read-write", false;
    if (S[I].VirtualAddress < S[I - 1].VirtualAddress + S[I - 1].VirtualSize)
      return Error = "the sections are not in the order of their addresses", false;
  }
  return true;
}

void ReadImage(const Bytes& File, const std::vector<pe::SectionHeader>& Sections, PeProgram& P) {
  P.ImageRva = Sections[0].VirtualAddress;
  uint32_t Page = P.Optional.SectionAlignment;
  P.CodeSize = (Sections[0].VirtualSize + Page - 1) / Page * Page;
  P.Image.clear();
  for (const pe::SectionHeader& S : Sections) {
    uint32_t Bytes = std::min(S.VirtualSize, S.SizeOfRawData);
    if (!Bytes) continue;
    P.Image.resize(S.VirtualAddress - P.ImageRva, 0);
    auto From = File.begin() + S.PointerToRawData;
    P.Image.insert(P.Image.end(), From, From + Bytes);
  }
}

// Zeroes Size bytes of the image at Rva once read: a part of the import
// tables that no one reads in the packed file (the unpacker looks the
// functions up by the names the address table leads to).
bool TakeImportPart(PeProgram& P, uint64_t Rva, uint64_t Size) {
  if (Rva < P.ImageRva || Rva - P.ImageRva + Size > P.Image.size()) return false;
  std::memset(P.Image.data() + (Rva - P.ImageRva), 0, Size);
  return true;
}

// A string of the image at Rva; zeroed once read when Take.
bool ReadString(PeProgram& P, uint64_t Rva, std::string& S, bool Take) {
  if (Rva < P.ImageRva || Rva >= P.ImageRva + P.Image.size()) return false;
  auto From = P.Image.begin() + static_cast<long>(Rva - P.ImageRva);
  auto End = std::find(From, P.Image.end(), 0);
  if (End == P.Image.end()) return false;
  S.assign(From, End);
  return !Take || TakeImportPart(P, Rva, S.size() + 1);
}

// The thunks from Rva on to the null that ends them, each the place of a
// name; thunks and names stay in the image, the hints go.
bool ReadThunks(PeProgram& P, uint64_t Rva) {
  for (;; Rva += 8) {
    uint64_t Thunk = 0;
    if (Rva < P.ImageRva || !ReadAt(P.Image, Rva - P.ImageRva, Thunk)) return false;
    if (!Thunk) return true;
    if (Thunk & pe::ImportByOrdinal || Thunk < P.ImageRva) return false;
    PeImport I;
    if (!ReadAt(P.Image, Thunk - P.ImageRva, I.Hint) || !TakeImportPart(P, Thunk, 2) ||
        !ReadString(P, Thunk + 2, I.Name, false))
      return false;
    P.Imports.push_back(I);
  }
}

bool ReadImports(PeProgram& P, std::string& Error) {
  const pe::DataDirectory& D = P.Optional.Directories[pe::ImportDirectory];
  pe::ImportDescriptor Descr[2];
  if (D.VirtualAddress < P.ImageRva || !ReadAt(P.Image, D.VirtualAddress - P.ImageRva, Descr) ||
      !Descr[0].FirstThunk || Descr[1].FirstThunk || Descr[1].Name)
    return Error = "the program does not import from exactly one DLL", false;
  P.IatRva = Descr[0].FirstThunk;
  // The address table holds the places of the names, as linked (the same
  // as a lookup table beside it, which goes).
  uint32_t Lookup = Descr[0].OriginalFirstThunk;
  bool Read = TakeImportPart(P, D.VirtualAddress, sizeof Descr) &&
              ReadString(P, Descr[0].Name, P.Dll, true) && ReadThunks(P, P.IatRva);
  if (Read && Lookup && Lookup != P.IatRva)
    Read = TakeImportPart(P, Lookup, 8 * (P.Imports.size() + 1));
  if (!Read) return Error = "the import tables lie outside the image or import by number", false;
  if (strcasecmp(P.Dll.c_str(), "kernel32.dll") != 0)
    return Error = "the program imports from " + P.Dll + ", not from kernel32", false;
  return true;
}

}  // namespace

bool IsDosFamily(const std::vector<uint8_t>& File) {
  return File.size() >= 2 && File[0] == 'M' && File[1] == 'Z';
}

bool ReadPeProgram(const std::vector<uint8_t>& File, PeProgram& P, std::string& Error) {
  std::vector<pe::SectionHeader> Sections;
  if (!ReadHeaders(File, P, Sections)) return Error = "not an x86-64 Windows program", false;
  if (!CheckFixed(P, Error) || !CheckSections(File, Sections, Error)) return false;
  ReadImage(File, Sections, P);
  P.Imports.clear();
  return ReadImports(P, Error) && FindStampCell(P.Image, P.CellOffset, Error);
}

}  // namespace pack
