#include "packer/program.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "packer/stub.h"

namespace pack {
namespace {

bool IsElfProgram(const std::vector<uint8_t>& File, Elf64_Ehdr& H) {
  if (File.size() < sizeof H) return false;
  std::memcpy(&H, File.data(), sizeof H);
  return std::memcmp(H.e_ident, ELFMAG, SELFMAG) == 0 && H.e_ident[EI_CLASS] == ELFCLASS64 &&
         H.e_ident[EI_DATA] == ELFDATA2LSB && H.e_type == ET_EXEC &&
         (H.e_machine == EM_X86_64 || H.e_machine == EM_AARCH64 || H.e_machine == EM_RISCV) &&
         H.e_phentsize == sizeof(Elf64_Phdr) &&
         H.e_phoff + uint64_t{H.e_phnum} * sizeof(Elf64_Phdr) <= File.size();
}

// The loaded segments, in the order the loader takes them; false on a
// segment the unpacker cannot stand in for (dynamic linking, TLS, an
// executable stack, a segment beyond the file).
bool LoadedSegments(const std::vector<uint8_t>& File, const Elf64_Ehdr& H,
                    std::vector<Elf64_Phdr>& Loads, std::string& Error) {
  for (int I = 0; I < H.e_phnum; ++I) {
    Elf64_Phdr S;
    std::memcpy(&S, File.data() + H.e_phoff + I * sizeof S, sizeof S);
    if (S.p_type == PT_LOAD) {
      if (S.p_offset + S.p_filesz > File.size() || S.p_filesz > S.p_memsz)
        return Error = "a segment lies beyond the file's end", false;
      if (!Loads.empty() && S.p_vaddr < Loads.back().p_vaddr + Loads.back().p_memsz)
        return Error = "the segments are not in the order of their addresses", false;
      Loads.push_back(S);
    } else if (S.p_type == PT_GNU_STACK) {
      if (S.p_flags & PF_X) return Error = "the program asks for an executable stack", false;
    } else if (S.p_type != PT_NULL && S.p_type != PT_NOTE) {
      return Error = "a segment of type " + std::to_string(S.p_type) +
                     " needs more than a static loader",
             false;
    }
  }
  if (Loads.empty()) return Error = "no segment is loaded", false;
  return true;
}

// The first segment holds the headers and the code and is never written;
// every later one is data, never executed, on pages of its own.
bool CheckLayout(const std::vector<Elf64_Phdr>& Loads, uint64_t HeadersEnd, uint64_t Page,
                 std::string& Error) {
  const Elf64_Phdr& Code = Loads.front();
  if (Code.p_offset != 0 || Code.p_filesz < HeadersEnd)
    return Error = "the first segment does not begin with the headers", false;
  if (Code.p_flags & PF_W) return Error = "the first segment is writable", false;
  for (size_t I = 1; I < Loads.size(); ++I) {
    if (Loads[I].p_flags & PF_X) return Error = "a segment behind the first is executable", false;
    if (Loads[I].p_vaddr / Page <= (Code.p_vaddr + Code.p_memsz - 1) / Page)
      return Error = "the data shares a page with the code", false;
  }
  if (Loads.back().p_vaddr + Loads.back().p_memsz >= (uint64_t{1} << 31))
    return Error = "the program lies above 2 GiB", false;
  return true;
}

}  // namespace

std::vector<size_t> FindStampTags(const std::vector<uint8_t>& Bytes) {
  constexpr std::string_view Tag = "KEVA-LENGTH-STAMP:";
  std::vector<size_t> Found;
  for (auto At = Bytes.begin();
       (At = std::search(At, Bytes.end(), Tag.begin(), Tag.end())) != Bytes.end(); ++At)
    Found.push_back(static_cast<size_t>(At - Bytes.begin()));
  return Found;
}

bool FindStampCell(const std::vector<uint8_t>& Image, size_t& CellOffset, std::string& Error) {
  std::vector<size_t> Stamps = FindStampTags(Image);
  if (Stamps.size() != 1)
    return Error = "a length stamp found " + std::to_string(Stamps.size()) + " times", false;
  CellOffset = Stamps.front();
  if (CellOffset + StampCellSize > Image.size())
    return Error = "the length stamp is cut off", false;
  return true;
}

bool ReadProgram(const std::vector<uint8_t>& File, Program& P, std::string& Error) {
  Elf64_Ehdr H;
  if (!IsElfProgram(File, H))
    return Error = "not a static ELF program of x86-64, aarch64 or riscv64", false;
  P.Machine = H.e_machine;
  // aarch64 kernels may run on 16 or 64 KiB pages: the code's pages are
  // made read-execute whole, so they are counted in the largest.
  P.Page = H.e_machine == EM_AARCH64 ? 65536 : 4096;
  std::vector<Elf64_Phdr> Loads;
  uint64_t HeadersEnd = H.e_phoff + uint64_t{H.e_phnum} * sizeof(Elf64_Phdr);
  if (!LoadedSegments(File, H, Loads, Error) || !CheckLayout(Loads, HeadersEnd, P.Page, Error))
    return false;
  const Elf64_Phdr& Code = Loads.front();
  P.ImageAt = Code.p_vaddr + HeadersEnd;
  P.Entry = H.e_entry;
  P.CodeAt = Code.p_vaddr / P.Page * P.Page;
  P.CodeEnd = (Code.p_vaddr + Code.p_memsz + P.Page - 1) / P.Page * P.Page;
  P.MemoryEnd = Loads.back().p_vaddr + Loads.back().p_memsz;
  P.Image.clear();
  for (const Elf64_Phdr& S : Loads) {
    uint64_t Skip = &S == &Code ? HeadersEnd : 0;
    P.Image.resize(S.p_vaddr + Skip - P.ImageAt, 0);
    P.Image.insert(P.Image.end(), File.begin() + static_cast<long>(S.p_offset + Skip),
                   File.begin() + static_cast<long>(S.p_offset + S.p_filesz));
  }
  return FindStampCell(P.Image, P.CellOffset, Error);
}

}  // namespace pack
