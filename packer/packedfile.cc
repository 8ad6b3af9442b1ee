#include "packer/packedfile.h"

#include <elf.h>

#include <cstddef>
#include <cstring>

#include "packer/stub.h"

namespace pack {
namespace {

/// The packed file loads this far below the program, and must fit there.
constexpr uint64_t StubBelow = 1 << 20;
/// Of the stack's program header the kernel (and qemu-user) read the type
/// and the flags alone: its other 48 bytes are the unpacker's first.
constexpr size_t StackHeaderRead = offsetof(Elf64_Phdr, p_offset);
static_assert(PackedHeadersSize ==
              sizeof(Elf64_Ehdr) + 3 * sizeof(Elf64_Phdr) - (sizeof(Elf64_Phdr) - StackHeaderRead));

Elf64_Ehdr FileHeader(uint16_t Machine, uint64_t Entry) {
  Elf64_Ehdr H{};
  std::memcpy(H.e_ident, ELFMAG, SELFMAG);
  H.e_ident[EI_CLASS] = ELFCLASS64;
  H.e_ident[EI_DATA] = ELFDATA2LSB;
  H.e_ident[EI_VERSION] = EV_CURRENT;
  H.e_ident[EI_OSABI] = ELFOSABI_NONE;
  H.e_type = ET_EXEC;
  H.e_machine = Machine;
  H.e_version = EV_CURRENT;
  H.e_entry = Entry;
  H.e_phoff = sizeof(Elf64_Ehdr);
  H.e_ehsize = sizeof(Elf64_Ehdr);
  H.e_phentsize = sizeof(Elf64_Phdr);
  H.e_phnum = 3;
  return H;
}

Elf64_Phdr Segment(uint32_t Type, uint32_t Flags, uint64_t At, uint64_t FileSize, uint64_t MemSize,
                   uint64_t Page) {
  Elf64_Phdr S{};
  S.p_type = Type;
  S.p_flags = Flags;
  S.p_vaddr = S.p_paddr = At;
  S.p_filesz = FileSize;
  S.p_memsz = MemSize;
  S.p_align = Type == PT_LOAD ? Page : 16;
  return S;
}

template <class T>
void Append(std::vector<uint8_t>& File, const T& Value) {
  const uint8_t* Bytes = reinterpret_cast<const uint8_t*>(&Value);
  File.insert(File.end(), Bytes, Bytes + sizeof Value);
}

// The unpacker's bytes with its parameters and the stamp's copy filled in.
std::vector<uint8_t> FilledStub(const Program& P, std::vector<uint8_t> Bytes, uint64_t ProbsAt) {
  StubParams Params{static_cast<uint32_t>(P.ImageAt),
                    static_cast<uint32_t>(P.Image.size()),
                    static_cast<uint32_t>(ProbsAt),
                    static_cast<uint32_t>(P.ImageAt + P.CellOffset + StampCellSize - 4),
                    static_cast<uint32_t>(P.Entry),
                    static_cast<uint32_t>(P.CodeAt),
                    static_cast<uint32_t>(P.CodeEnd - P.CodeAt)};
  uint8_t* Cell = Bytes.data() + Bytes.size() - StampCellSize;
  std::memcpy(Cell - sizeof Params, &Params, sizeof Params);
  std::memcpy(Cell, P.Image.data() + P.CellOffset, StampCellSize);
  return Bytes;
}

}  // namespace

bool PackedFile(const Program& P, const std::vector<uint8_t>& Stub,
                const std::vector<uint8_t>& Stream, std::vector<uint8_t>& File,
                std::string& Error) {
  uint64_t ProbsAt = (P.MemoryEnd + 15) / 16 * 16;
  std::vector<uint8_t> StubBytes = FilledStub(P, Stub, ProbsAt);
  if (StubBytes.size() < sizeof(Elf64_Phdr) - StackHeaderRead)
    return Error = "the unpacker is shorter than the header it ends", false;
  uint64_t Size = PackedHeadersSize + StubBytes.size() + Stream.size();
  if (P.CodeAt < StubBelow + 0x10000 || Size > StubBelow)
    return Error = "no room for the packed file below the program", false;
  uint64_t Base = P.CodeAt - StubBelow;
  File.clear();
  Append(File, FileHeader(P.Machine, Base + PackedHeadersSize));
  Append(File, Segment(PT_LOAD, PF_R | PF_X, Base, Size, Size, P.Page));
  Append(File,
         Segment(PT_LOAD, PF_R | PF_W, P.CodeAt, 0, ProbsAt + KEVA_PROB_BYTES - P.CodeAt, P.Page));
  Append(File, Segment(PT_GNU_STACK, PF_R | PF_W, 0, 0, 0, P.Page));
  File.resize(PackedHeadersSize);
  File.insert(File.end(), StubBytes.begin(), StubBytes.end());
  File.insert(File.end(), Stream.begin(), Stream.end());
  return true;
}

}  // namespace pack
