// The packing of a Windows program on the host: what the tool reads of a
// program laid out as runtime/windows/program.ld lays one out, what it refuses,
// the packed file's layout, its stream through the decoder the unpacker
// carries, and the unpacker itself, run at the program's base with the
// loader's part played by the test. The packed self-extractor runs in every
// Wine test (tests/windows/).
#include "packer/pe.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "packer/branchfilter.h"
#include "packer/compress.h"
#include "packer/pefile.h"
#include "packer/peprogram.h"
#include "packer/program.h"
#include "packer/stub_pe.h"

// The test's stand-ins for what the Windows loader and the program provide:
// VirtualProtect and the program's entry, which note the registers and the
// stack they are entered with, LoadLibraryA and GetProcAddress, which give
// a mark for the DLL and 0xA0, 0xA1 ... for the program's imports in their
// order, and RunUnpacker, which enters the unpacker as the loader would,
// with marks in the registers it must keep.
extern "C" {
uint64_t StubEntryRsp, ProtectRsp, EntryRsp, EntryRcx, EntryRbx, EntryRsi, EntryRdi;
void* ProtectAt;
uint64_t ProtectSize;
uint32_t ProtectNew;
uint32_t* ProtectOld;
void FakeVirtualProtect();
void FakeEntry();
void RunUnpacker(uint64_t Entry, uint64_t Argument);

constexpr uintptr_t DllMark = 0x4B32;
const char* const FakeExports[] = {"GetStdHandle", "ExitProcess", "WriteFile"};
std::string LoadedDll;
int FindsWithoutTheDll;

__attribute__((ms_abi)) uintptr_t FakeLoadLibrary(const char* Name) {
  LoadedDll = Name;
  return DllMark;
}

__attribute__((ms_abi)) uintptr_t FakeGetProcAddress(uintptr_t Dll, const char* Name) {
  FindsWithoutTheDll += Dll != DllMark;
  for (uintptr_t I = 0; I < 3; ++I)
    if (std::strcmp(Name, FakeExports[I]) == 0) return 0xA0 + I;
  return 0;
}

__attribute__((ms_abi)) int FakeProtect(void* At, uint64_t Size, uint32_t New, uint32_t* Old) {
  ProtectAt = At;
  ProtectSize = Size;
  ProtectNew = New;
  ProtectOld = Old;
  *Old = 4;  // PAGE_READWRITE
  return mprotect(At, Size, PROT_READ | PROT_EXEC) == 0;
}
}

asm(R"(
	.text
FakeVirtualProtect:
	mov	%rsp, ProtectRsp(%rip)
	jmp	FakeProtect
FakeEntry:
	mov	%rsp, EntryRsp(%rip)
	mov	%rcx, EntryRcx(%rip)
	mov	%rbx, EntryRbx(%rip)
	mov	%rsi, EntryRsi(%rip)
	mov	%rdi, EntryRdi(%rip)
	ret
RunUnpacker:
	push	%rbx
	push	%rbp
	push	%r12
	mov	%rdi, %rax
	mov	%rsi, %rcx
	mov	$0x1111, %ebx
	mov	$0x2222, %esi
	mov	$0x3333, %edi
	lea	-8(%rsp), %rdx
	mov	%rdx, StubEntryRsp(%rip)
	call	*%rax
	pop	%r12
	pop	%rbp
	pop	%rbx
	ret
)");

namespace pack {
namespace {

using Bytes = std::vector<uint8_t>;

/// The program's base: above 4 GiB, as a linked program's, so that no
/// address fits in 32 bits, and where a sanitizer's shadow memory leaves
/// room for the test to load the program.
constexpr uint64_t Base = 0x200000000000;
constexpr uint32_t TextRva = 0x1000, IdataRva = 0x2000, BssRva = 0x3000, End = 0x24000;
constexpr uint32_t StampAt = 2000;  ///< in .text
constexpr uint32_t IatAt = IdataRva + 0x48, DataAt = IdataRva + 0x180;

template <class T>
void Put(Bytes& B, size_t At, const T& V) {
  if (B.size() < At + sizeof V) B.resize(At + sizeof V, 0);
  std::memcpy(&B[At], &V, sizeof V);
}
template <class T>
T Get(const Bytes& B, size_t At) {
  T V;
  std::memcpy(&V, &B[At], sizeof V);
  return V;
}

// A small program as runtime/windows/program.ld lays one out: code and the
// length stamp in .text (read-execute), the import tables and then data in
// .idata (read-write), zeros in .bss; a fixed base, no relocations.
struct WindowsProgram {
  pe::FileHeader File{pe::MachineAmd64, 3, 0, 0, 0, sizeof(pe::OptionalHeader), 0x22F};
  pe::OptionalHeader Optional{};
  pe::SectionHeader Sections[3]{};
  Bytes Text, Idata;
  std::string Dll = "KERNEL32.dll";
  std::vector<std::string> Imports = {"GetStdHandle", "ExitProcess", "WriteFile"};
  bool SecondDll = false, ByOrdinal = false;

  WindowsProgram() {
    std::mt19937 Gen(12);
    for (int I = 0; I < 3000; ++I) Text.push_back(static_cast<uint8_t>(Gen()));
    std::memcpy(&Text[StampAt], "KEVA-LENGTH-STAMP:StubSize\0\0\0\0\0\0", 32);
    Put(Text, StampAt + 32, uint32_t{12288});
    pe::OptionalHeader& O = Optional;
    O.Magic = pe::OptionalMagic64;
    O.AddressOfEntryPoint = TextRva + 16;
    O.ImageBase = Base;
    O.SectionAlignment = 0x1000;
    O.FileAlignment = 0x200;
    O.MajorSubsystemVersion = 5;
    O.SizeOfImage = End;
    O.SizeOfHeaders = 0x200;
    O.Subsystem = 3;
    O.DllCharacteristics = 0x100;
    O.SizeOfStackReserve = 0x200000;
    O.SizeOfStackCommit = 0x1000;
    O.NumberOfRvaAndSizes = pe::DirectoryCount;
    O.Directories[pe::ImportDirectory] = {IdataRva, 60};
    Sections[0] = pe::Section(".text", TextRva, 3000, 0x200, 0xC00, 0x60000060);
    Sections[1] = pe::Section(".idata", IdataRva, DataAt + 16 - IdataRva, 0xE00, 0x200, 0xC0000040);
    Sections[2] = pe::Section(".bss", BssRva, End - BssRva, 0, 0, 0xC0000080);
  }
  // The import tables at the start of .idata: the descriptors, the lookup
  // table, the address table (IatAt) holding the same, the names; then data.
  Bytes IdataBytes() const {
    Bytes B(0x200, 0);
    constexpr uint32_t Lookup = 0x28, Names = 0x68;
    Put(B, 0, pe::ImportDescriptor{IdataRva + Lookup, 0, 0, IdataRva + Names, IatAt});
    if (SecondDll)
      Put(B, 20, pe::ImportDescriptor{IdataRva + Lookup, 0, 0, IdataRva + Names, IatAt});
    std::memcpy(&B[Names], Dll.c_str(), Dll.size() + 1);
    uint32_t At = Names + 16;
    for (size_t I = 0; I < Imports.size(); ++I, At += 32) {
      uint64_t Thunk = ByOrdinal && I == 0 ? pe::ImportByOrdinal | 7 : IdataRva + At;
      Put(B, Lookup + 8 * I, Thunk);
      Put(B, IatAt - IdataRva + 8 * I, Thunk);
      Put(B, At, static_cast<uint16_t>(100 + I));
      std::memcpy(&B[At + 2], Imports[I].c_str(), Imports[I].size() + 1);
    }
    std::memcpy(&B[DataAt - IdataRva], "the program data", 16);
    return B;
  }
  Bytes FileBytes() const {
    Bytes F(0x40, 0);
    F[0] = 'M';
    F[1] = 'Z';
    Put(F, pe::DosLfanewAt, uint32_t{0x40});
    Put(F, F.size(), pe::Signature);
    Put(F, F.size(), File);
    Put(F, F.size(), Optional);
    for (const pe::SectionHeader& S : Sections) Put(F, F.size(), S);
    F.resize(0x200, 0);
    F.insert(F.end(), Text.begin(), Text.end());
    F.resize(0xE00, 0);
    Bytes I = IdataBytes();
    F.insert(F.end(), I.begin(), I.end());
    return F;
  }
};

Bytes StreamOf(Bytes Image) {
  BranchFilter(Image);
  return Compress(Image);
}

struct Packed {
  PeProgram Program;
  Bytes Stream, File;
};

Packed PackOf(const WindowsProgram& W) {
  Packed P;
  std::string Error;
  EXPECT_TRUE(ReadPeProgram(W.FileBytes(), P.Program, Error)) << Error;
  P.Stream = StreamOf(P.Program.Image);
  EXPECT_TRUE(PackedPeFile(P.Program, P.Stream, P.File, Error)) << Error;
  return P;
}

TEST(PeProgramTest, TheImageFromTheFirstSectionOnWithoutItsImportTables) {
  WindowsProgram W;
  PeProgram P;
  std::string Error;
  ASSERT_TRUE(ReadPeProgram(W.FileBytes(), P, Error)) << Error;
  EXPECT_EQ(P.ImageRva, TextRva);
  EXPECT_EQ(P.CodeSize, 0x1000u);
  EXPECT_EQ(P.IatRva, IatAt);
  EXPECT_EQ(P.Dll, "KERNEL32.dll");
  ASSERT_EQ(P.Imports.size(), 3u);
  for (size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(P.Imports[I].Name, W.Imports[I]);
    EXPECT_EQ(P.Imports[I].Hint, 100 + I);
  }
  ASSERT_EQ(P.Image.size(), DataAt + 16 - TextRva);
  EXPECT_TRUE(std::equal(W.Text.begin(), W.Text.end(), P.Image.begin()));
  EXPECT_EQ(P.CellOffset, StampAt);
  // Between the sections: zeros. Of the import tables, the address table
  // and the names it leads to stay, for the unpacker to look up; the
  // descriptors, the lookup table, the DLL's name and the hints are zeros.
  // The data behind them as it was.
  EXPECT_TRUE(std::all_of(P.Image.begin() + 3000, P.Image.begin() + (IdataRva - TextRva),
                          [](uint8_t B) { return !B; }));
  Bytes Idata = W.IdataBytes(), Kept(DataAt - IdataRva, 0);
  for (size_t I = 0; I < 3; ++I) {
    uint64_t Thunk = Get<uint64_t>(Idata, IatAt - IdataRva + 8 * I);
    Put(Kept, IatAt - IdataRva + 8 * I, Thunk);
    std::memcpy(&Kept[Thunk - IdataRva + 2], W.Imports[I].c_str(), W.Imports[I].size());
  }
  EXPECT_TRUE(std::equal(Kept.begin(), Kept.end(), P.Image.begin() + (IdataRva - TextRva)));
  EXPECT_EQ(std::string(P.Image.end() - 16, P.Image.end()), "the program data");
}

TEST(PeProgramTest, RefusesWhatThePackedFileCannotCarry) {
  struct Case {
    const char* Name;
    void (*Change)(WindowsProgram&);
    const char* Error;
  };
  const Case Cases[] = {
      {"a 32-bit program", [](WindowsProgram& W) { W.Optional.Magic = 0x10B; },
       "not an x86-64 Windows program"},
      {"another machine", [](WindowsProgram& W) { W.File.Machine = 0x14C; },
       "not an x86-64 Windows program"},
      {"relocations kept", [](WindowsProgram& W) { W.File.Characteristics &= ~pe::RelocsStripped; },
       "the program is not linked at a fixed base"},
      {"a moving base", [](WindowsProgram& W) { W.Optional.DllCharacteristics |= pe::DynamicBase; },
       "the program is not linked at a fixed base"},
      {"resources",
       [](WindowsProgram& W) {
         W.Optional.Directories[2] = {IdataRva + 0x100, 8};
       },
       "the program has a directory of kind 2, which the packed file cannot carry"},
      {"writable code", [](WindowsProgram& W) { W.Sections[0].Characteristics |= pe::ScnWrite; },
       "the first section is not read-execute"},
      {"executable data",
       [](WindowsProgram& W) { W.Sections[1].Characteristics |= pe::ScnExecute; },
       "a section behind the first is not read-write"},
      {"read-only data", [](WindowsProgram& W) { W.Sections[1].Characteristics &= ~pe::ScnWrite; },
       "a section behind the first is not read-write"},
      {"a section past the file's end",
       [](WindowsProgram& W) { W.Sections[1].SizeOfRawData = 0x400; },
       "a section lies beyond the file's end"},
      {"two DLLs", [](WindowsProgram& W) { W.SecondDll = true; },
       "the program does not import from exactly one DLL"},
      {"another DLL", [](WindowsProgram& W) { W.Dll = "USER32.dll"; },
       "the program imports from USER32.dll, not from kernel32"},
      {"an import by number", [](WindowsProgram& W) { W.ByOrdinal = true; },
       "the import tables lie outside the image or import by number"},
      {"no length stamp", [](WindowsProgram& W) { W.Text[StampAt] = 'k'; },
       "a length stamp found 0 times"},
      {"two length stamps",
       [](WindowsProgram& W) { std::memcpy(W.Text.data(), "KEVA-LENGTH-STAMP:", 18); },
       "a length stamp found 2 times"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    WindowsProgram W;
    C.Change(W);
    PeProgram P;
    std::string Error;
    EXPECT_FALSE(ReadPeProgram(W.FileBytes(), P, Error));
    EXPECT_EQ(Error, C.Error);
  }
}

struct Layout {
  pe::FileHeader File;
  pe::OptionalHeader Optional;
  pe::SectionHeader Sections[2];
};

Layout LayoutOf(const Bytes& F) {
  Layout L;
  uint32_t At = Get<uint32_t>(F, pe::DosLfanewAt);
  EXPECT_EQ(Get<uint32_t>(F, At), pe::Signature);
  L.File = Get<pe::FileHeader>(F, At + 4);
  L.Optional = Get<pe::OptionalHeader>(F, At + 4 + sizeof L.File);
  for (int I = 0; I < 2; ++I)
    L.Sections[I] = Get<pe::SectionHeader>(
        F, At + 4 + sizeof L.File + sizeof L.Optional + I * sizeof(pe::SectionHeader));
  return L;
}

TEST(PackedPeFileTest, TheProgramsMemoryEmptyAndTheUnpackerReadExecute) {
  WindowsProgram W;
  Packed P = PackOf(W);
  Layout L = LayoutOf(P.File);
  EXPECT_EQ(L.File.NumberOfSections, 2);
  EXPECT_EQ(L.File.Characteristics, W.File.Characteristics);
  const pe::OptionalHeader& O = L.Optional;
  EXPECT_EQ(O.ImageBase, Base);
  EXPECT_EQ(O.Subsystem, 3);
  EXPECT_EQ(O.DllCharacteristics, 0x100);
  EXPECT_EQ(O.SizeOfStackReserve, 0x200000u);
  EXPECT_EQ(O.SizeOfHeaders, 0x200u);
  EXPECT_EQ(P.File.size() % 0x200, 0u);

  const pe::SectionHeader &Memory = L.Sections[0], &Code = L.Sections[1];
  EXPECT_EQ(Memory.VirtualAddress, TextRva);
  EXPECT_GE(Memory.VirtualAddress + Memory.VirtualSize,
            End + KEVA_PROB_BYTES + P.Program.Image.size());
  EXPECT_EQ(Memory.SizeOfRawData, 0u);
  EXPECT_EQ(Memory.Characteristics, pe::ScnUninitialized | pe::ScnRead | pe::ScnWrite);
  EXPECT_GE(Code.VirtualAddress, Memory.VirtualAddress + Memory.VirtualSize);
  EXPECT_EQ(Code.Characteristics, pe::ScnCode | pe::ScnRead | pe::ScnExecute);
  EXPECT_EQ(Code.PointerToRawData, 0x200u);
  EXPECT_EQ(Code.PointerToRawData + Code.SizeOfRawData, P.File.size());
  EXPECT_GE(O.SizeOfImage, Code.VirtualAddress + Code.VirtualSize);
  EXPECT_EQ(O.AddressOfEntryPoint, Code.VirtualAddress + (KevaPeEntry - KevaPeStubBegin));
  for (uint32_t I = 0; I < pe::DirectoryCount; ++I)
    if (I != pe::ImportDirectory && I != pe::IatDirectory) {
      EXPECT_EQ(O.Directories[I].Size, 0u) << "directory " << I;
    }

  // The unpacker's code, then the decoder's bytes as the host runs them.
  const uint8_t* Unpacker = &P.File[Code.PointerToRawData];
  size_t Own = KevaPeStubEnd - KevaPeEntry, Decoder = DecoderEnd() - DecoderBegin();
  EXPECT_EQ(std::memcmp(Unpacker + (KevaPeEntry - KevaPeStubBegin), KevaPeEntry, Own), 0);
  EXPECT_EQ(std::memcmp(Unpacker + (KevaPeStubEnd - KevaPeStubBegin), DecoderBegin(), Decoder), 0);
}

// Where the loader finds each name, the file offset of an address in the
// unpacker's section.
size_t FileAt(const Layout& L, uint64_t Rva) {
  return L.Sections[1].PointerToRawData + (Rva - L.Sections[1].VirtualAddress);
}

TEST(PackedPeFileTest, TheLoaderFillsInTheUnpackersImportsAlone) {
  WindowsProgram W;
  Packed P = PackOf(W);
  Layout L = LayoutOf(P.File);
  const pe::DataDirectory& D = L.Optional.Directories[pe::ImportDirectory];
  EXPECT_EQ(D.Size, 2 * sizeof(pe::ImportDescriptor));
  auto Descr = Get<pe::ImportDescriptor>(P.File, FileAt(L, D.VirtualAddress));
  EXPECT_EQ(Get<pe::ImportDescriptor>(P.File, FileAt(L, D.VirtualAddress) + 20).FirstThunk, 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&P.File[FileAt(L, Descr.Name)]), "KERNEL32.dll");
  EXPECT_EQ(L.Optional.Directories[pe::IatDirectory].VirtualAddress, Descr.FirstThunk);
  // The program's own imports (ExitProcess among them) are looked up by
  // the unpacker, not named here.
  const std::vector<std::string> Names = {"VirtualProtect", "ExitProcess",  "GetStdHandle",
                                          "WriteFile",      "LoadLibraryA", "GetProcAddress"};
  EXPECT_EQ(L.Optional.Directories[pe::IatDirectory].Size, 8 * (Names.size() + 1));
  for (size_t I = 0; I <= Names.size(); ++I) {
    uint64_t Thunk = Get<uint64_t>(P.File, FileAt(L, Descr.FirstThunk + 8 * I));
    if (I == Names.size()) {
      EXPECT_EQ(Thunk, 0u);
      break;
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(&P.File[FileAt(L, Thunk) + 2]), Names[I].c_str());
  }

  auto Params = Get<PeStubParams>(P.File, L.Sections[1].PointerToRawData);
  EXPECT_EQ(Params.IatAt, Base + IatAt);
  EXPECT_EQ(Params.NamesAt, Base + 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(&P.File[FileAt(L, Params.DllAt - Base)]),
               "KERNEL32.dll");
  EXPECT_EQ(Params.ProtectAt, Base + Descr.FirstThunk);
  EXPECT_EQ(Params.ExitAt, Base + Descr.FirstThunk + 8);
  EXPECT_EQ(Params.StdHandleAt, Base + Descr.FirstThunk + 16);
  EXPECT_EQ(Params.WriteAt, Base + Descr.FirstThunk + 24);
  EXPECT_EQ(Params.LoadAt, Base + Descr.FirstThunk + 32);
  EXPECT_EQ(Params.FindAt, Base + Descr.FirstThunk + 40);
}

TEST(PackedPeFileTest, TheStreamUnpacksToTheImageAndTheStampIsFoundOnce) {
  WindowsProgram W;
  Packed P = PackOf(W);
  Layout L = LayoutOf(P.File);
  auto Params = Get<PeStubParams>(P.File, L.Sections[1].PointerToRawData);
  EXPECT_EQ(Params.ImageAt, Base + TextRva);
  EXPECT_EQ(Params.ImageSize, P.Program.Image.size());
  EXPECT_EQ(Params.CellAt, Base + TextRva + StampAt + 32);
  EXPECT_EQ(Params.CodeAt, Base + TextRva);
  EXPECT_EQ(Params.CodeSize, 0x1000u);
  EXPECT_EQ(Params.EntryAt, Base + TextRva + 16);
  EXPECT_GE(Params.ProbsAt, Base + End);
  EXPECT_GE(Params.ScratchAt, Params.ProbsAt + KEVA_PROB_BYTES + 1);
  EXPECT_LE(Params.ScratchAt + Params.ImageSize,
            Base + L.Sections[0].VirtualAddress + L.Sections[0].VirtualSize);

  // The section fills the file to its end, whose last byte, never 0, is
  // the one a file cut short lacks.
  const pe::SectionHeader& Code = L.Sections[1];
  EXPECT_EQ(Code.VirtualSize, Code.SizeOfRawData);
  EXPECT_EQ(P.File.size(), Code.PointerToRawData + Code.SizeOfRawData);
  EXPECT_EQ(Params.LastAt, Base + Code.VirtualAddress + Code.VirtualSize - 1);
  EXPECT_NE(P.File.back(), 0);

  size_t StreamAt = FileAt(L, Params.StreamAt - Base);
  ASSERT_LT(StreamAt + P.Stream.size(), P.File.size());
  EXPECT_TRUE(std::equal(P.Stream.begin(), P.Stream.end(), P.File.begin() + StreamAt));
  Bytes Out(Params.ImageSize + 1, 0);
  std::vector<uint32_t> Probs(KEVA_PROB_BYTES / 4);
  KevaUnpack(Out.data() + 1, &P.File[StreamAt], Params.ImageSize, Probs.data());
  EXPECT_TRUE(std::equal(Out.begin() + 1, Out.end(), P.Program.Image.begin()));

  // The build stamps the copy in the unpacker, which goes into the program.
  std::vector<size_t> Tags = FindStampTags(P.File);
  ASSERT_EQ(Tags.size(), 1u);
  EXPECT_EQ(Tags[0], L.Sections[1].PointerToRawData + sizeof(PeStubParams));
  EXPECT_EQ(std::memcmp(&P.File[Tags[0]], &W.Text[StampAt], StampCellSize), 0);
}

// The loader's part for the unpacker's section: its bytes in place, the
// addresses of VirtualProtect, LoadLibraryA and GetProcAddress filled in,
// then the section read-execute. The program's memory
// comes as zeros, read-write; the headers' page cannot be read.
void Load(const Packed& P, const Layout& L, uint8_t* Memory) {
  const pe::SectionHeader& Code = L.Sections[1];
  uint8_t* Section = Memory + Code.VirtualAddress;
  std::memcpy(Section, &P.File[Code.PointerToRawData], Code.SizeOfRawData);
  PeStubParams Params;
  std::memcpy(&Params, Section, sizeof Params);
  Params.EntryAt = reinterpret_cast<uint64_t>(&FakeEntry);
  std::memcpy(Section, &Params, sizeof Params);
  *reinterpret_cast<uint64_t*>(Params.ProtectAt) = reinterpret_cast<uint64_t>(&FakeVirtualProtect);
  *reinterpret_cast<uint64_t*>(Params.LoadAt) = reinterpret_cast<uint64_t>(&FakeLoadLibrary);
  *reinterpret_cast<uint64_t*>(Params.FindAt) = reinterpret_cast<uint64_t>(&FakeGetProcAddress);
  ASSERT_EQ(mprotect(Section, (Code.VirtualSize + 0xFFF) & ~0xFFF, PROT_READ | PROT_EXEC), 0);
  ASSERT_EQ(mprotect(Memory, 0x1000, PROT_NONE), 0);
}

TEST(PeStubTest, RunAtTheBaseItRebuildsTheProgramAndEntersItAsTheLoaderWould) {
  WindowsProgram W;
  Packed P = PackOf(W);
  Layout L = LayoutOf(P.File);
  Put(P.File, L.Sections[1].PointerToRawData + sizeof(PeStubParams) + 32, uint32_t{4321});
  void* Memory = mmap(reinterpret_cast<void*>(Base), L.Optional.SizeOfImage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  ASSERT_EQ(Memory, reinterpret_cast<void*>(Base)) << "the program's base is taken";
  Load(P, L, static_cast<uint8_t*>(Memory));
  RunUnpacker(Base + L.Optional.AddressOfEntryPoint, 0x7777);

  // VirtualProtect called as Windows asks, on the code's pages.
  EXPECT_EQ(ProtectRsp % 16, 8u) << "the stack is not aligned at the call";
  EXPECT_EQ(ProtectAt, reinterpret_cast<void*>(Base + TextRva));
  EXPECT_EQ(ProtectSize, 0x1000u);
  EXPECT_EQ(ProtectNew, 0x20u);  // PAGE_EXECUTE_READ
  EXPECT_NE(ProtectOld, nullptr);
  // The program entered on the stack and with the registers the loader gave.
  EXPECT_EQ(EntryRsp, StubEntryRsp);
  EXPECT_EQ(EntryRcx, 0x7777u);
  EXPECT_EQ(EntryRbx, 0x1111u);
  EXPECT_EQ(EntryRsi, 0x2222u);
  EXPECT_EQ(EntryRdi, 0x3333u);
  // Its image in place, with its imports' addresses looked up in the DLL
  // the loader gave, by name, and the stamped length.
  EXPECT_EQ(LoadedDll, "KERNEL32.dll");
  EXPECT_EQ(FindsWithoutTheDll, 0);
  Bytes Expected = P.Program.Image;
  for (size_t I = 0; I < 3; ++I) Put(Expected, IatAt - TextRva + 8 * I, uint64_t{0xA0 + I});
  Put(Expected, StampAt + 32, uint32_t{4321});
  const uint8_t* Image = static_cast<const uint8_t*>(Memory) + TextRva;
  EXPECT_TRUE(std::equal(Expected.begin(), Expected.end(), Image));
  munmap(Memory, L.Optional.SizeOfImage);
}

}  // namespace
}  // namespace pack
