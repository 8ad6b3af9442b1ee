// The packer's parts on the host: streams through the unpacker's own
// decoder (stub.S, the bytes that ship), the branch filter and its undoing,
// what the tool refuses to pack, and the packed file's layout. The packed
// self-extractor itself runs in every end-to-end test.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "packer/branchfilter.h"
#include "packer/callfilter.h"
#include "packer/compress.h"
#include "packer/packedfile.h"
#include "packer/program.h"
#include "packer/stub.h"
#include "packer/unpack.h"

namespace pack {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t Size, uint32_t Seed) {
  std::mt19937 Gen(Seed);
  Bytes B(Size);
  for (uint8_t& X : B) X = static_cast<uint8_t>(Gen());
  return B;
}

void Put32(Bytes& B, size_t At, uint32_t V) {
  std::memcpy(&B[At], &V, 4);
}
uint32_t Get32(const Bytes& B, size_t At) {
  uint32_t V;
  std::memcpy(&V, &B[At], 4);
  return V;
}

// Code-like bytes: random, with a branch (E8, E9 or 0F 8x) starting at each
// position in turn and holding a near distance, forwards or backwards.
Bytes Branches(size_t Size, uint32_t Seed) {
  std::mt19937 Gen(Seed);
  Bytes B = RandomBytes(Size, Seed);
  for (size_t At = 0, Step = 0; At + 7 <= Size; At += 7 + Step % 9, ++Step) {
    int Kind = Gen() % 3;
    size_t Operand = At + (Kind == 2 ? 2 : 1);
    B[At] = Kind == 0 ? 0xE8 : Kind == 1 ? 0xE9 : 0x0F;
    if (Kind == 2) B[At + 1] = static_cast<uint8_t>(0x80 + Gen() % 16);
    Put32(B, Operand, static_cast<uint32_t>(static_cast<int32_t>(Gen() % 20000) - 10000));
  }
  return B;
}

Bytes FileBytes(const char* Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// The stream on the last bytes of readable memory, a page that cannot be
// read behind it: a decoder that read one byte too many would fault.
class GuardedStream {
 public:
  explicit GuardedStream(const Bytes& Stream) {
    long Page = sysconf(_SC_PAGESIZE);
    Size = (Stream.size() / Page + 2) * Page;
    Memory = static_cast<uint8_t*>(
        mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(Memory, MAP_FAILED);
    mprotect(Memory + Size - Page, Page, PROT_NONE);
    uint8_t* End = Memory + Size - Page;
    std::memcpy(End - Stream.size(), Stream.data(), Stream.size());
    At = End - Stream.size();
  }
  ~GuardedStream() { munmap(Memory, Size); }
  const uint8_t* At;

 private:
  uint8_t* Memory;
  size_t Size;
};

// What the unpacker makes of Stream, Size bytes; fails the test if it
// wrote outside them.
Bytes Unpack(const Bytes& Stream, size_t Size) {
  GuardedStream Guarded(Stream);
  constexpr uint8_t Fence = 0xA5;
  Bytes Out(Size + 2, Fence);
  Out[0] = 0;  // the byte before the image
  std::vector<uint32_t> Probs(KEVA_PROB_BYTES / 4);
  KevaUnpack(Out.data() + 1, Guarded.At, Size, Probs.data());
  EXPECT_EQ(Out.front(), 0);
  EXPECT_EQ(Out.back(), Fence) << "written beyond the image";
  return Bytes(Out.begin() + 1, Out.end() - 1);
}

Bytes Pack(Bytes Image) {
  BranchFilter(Image);
  return Compress(Image);
}

struct Input {
  std::string Name;
  Bytes Data;
};

// Inputs that find faults: the smallest, runs past the longest match,
// copies that overlap themselves, a repeat across the whole image (a number
// of 17 bits), random bytes, code with branches at every alignment, and the
// self-extractor and the unpacker themselves.
std::vector<Input> Inputs() {
  std::vector<Input> V = {
      {"empty", {}},
      {"one byte", {0x00}},
      {"one E8", {0xE8}},
      {"a call that does not fit", {0xE8, 0x01, 0x00, 0x00}},
      {"two bytes", {0x7F, 0x45}},
      {"zeros past the longest match", Bytes(3 * 65536 + 7, 0)},
      {"0xFF bytes", Bytes(70000, 0xFF)},
      {"random", RandomBytes(4096, 1)},
      {"random, more than 64 KiB", RandomBytes(70000, 2)},
      {"branches", Branches(30000, 3)},
      {"the unpacker", Bytes(KevaStubBegin, KevaStubEnd)},
  };
  Bytes Period;
  for (int I = 0; I < 9000; ++I) Period.push_back(static_cast<uint8_t>("abc"[I % 3] + I / 3000));
  V.push_back({"copies that overlap themselves", Period});
  for (size_t Len : {65535, 65536, 65537}) {
    Bytes Run = RandomBytes(10, 4);
    Run.resize(10 + Len, 'r');
    V.push_back({"a run of " + std::to_string(Len), Run});
  }
  Bytes Far = RandomBytes(100, 5), Filler = RandomBytes(100000, 6);
  Bytes Repeat = Far;
  Repeat.insert(Repeat.end(), Filler.begin(), Filler.end());
  Repeat.insert(Repeat.end(), Far.begin(), Far.end());
  V.push_back({"a repeat across the whole image", Repeat});
  for (int Start = 0; Start < 8; ++Start) {
    Bytes Shifted = Branches(2000 + Start, 7 + Start);
    Shifted.insert(Shifted.begin(), Start, 0x90);
    V.push_back({"branches from offset " + std::to_string(Start), Shifted});
  }
  V.push_back({"the self-extractor", FileBytes(KEVASFX_TRIMMED_PATH)});
  return V;
}

TEST(PackTest, EveryInputUnpacksToItself) {
  for (const Input& In : Inputs()) {
    SCOPED_TRACE(In.Name);
    Bytes Stream = Pack(In.Data);
    EXPECT_TRUE(Unpack(Stream, In.Data.size()) == In.Data);
  }
}

// The C++ decoder of the other processors' unpackers reads the same stream
// as stub.S's: unfiltered, each input comes back as it went in.
TEST(PackTest, TheCxxDecoderUnpacksEveryInputAsStubSDoes) {
  for (const Input& In : Inputs()) {
    SCOPED_TRACE(In.Name);
    Bytes Stream = Compress(In.Data);
    Bytes Out(In.Data.size() + 1, 0);
    std::vector<uint32_t> Probs(KEVA_PROB_BYTES / 4);
    KevaDecodeStream(Out.data() + 1, Stream.data(), In.Data.size(), Probs.data());
    EXPECT_TRUE(Bytes(Out.begin() + 1, Out.end()) == In.Data);
  }
}

// The call filters of aarch64 and riscv64: calls of one routine from two
// places hold the same bytes once filtered, and unfiltering gives any bytes
// back as they were, calls that do not fit the image among them.
void PutWord(Bytes& B, size_t At, uint32_t W) {
  for (int K = 0; K < 4; ++K) B[At + K] = static_cast<uint8_t>(W >> 8 * K);
}
uint32_t WordAt(const Bytes& B, size_t At) {
  return B[At] | B[At + 1] << 8 | B[At + 2] << 16 | uint32_t{B[At + 3]} << 24;
}
// JAL ra with the halfword distance D.
uint32_t Jal(int32_t Bytes) {
  uint32_t D = static_cast<uint32_t>(Bytes >> 1);
  return 0x0EF | (D >> 19 & 1) << 31 | (D & 0x3FF) << 21 | (D >> 10 & 1) << 20 |
         (D >> 11 & 0xFF) << 12;
}

TEST(CallFilterTest, CallsOfOneTargetBecomeAlike) {
  Bytes A(512, 0);
  PutWord(A, 8, 0x94000000 | (400 - 8) / 4);  // BL to 400 from 8 and from 100
  PutWord(A, 100, 0x94000000 | (400 - 100) / 4);
  PutWord(A, 200, 0x97FFFFF0);  // one back, to 136
  KevaArm64Calls(A.data(), A.size(), 0);
  EXPECT_EQ(WordAt(A, 8), WordAt(A, 100));
  EXPECT_EQ(WordAt(A, 8), 0x94000000u | 100);
  EXPECT_EQ(WordAt(A, 200), 0x94000000u | (136 / 4));

  Bytes R(512, 0);
  PutWord(R, 2, Jal(300 - 2));  // at a halfword, as beside compressed code
  PutWord(R, 40, Jal(300 - 40));
  PutWord(R, 100, Jal(-60));        // back to 40
  PutWord(R, 120, 0x2EF | 0x1000);  // JAL t0: a jump, not a call
  Bytes Before = R;
  KevaRiscv64Calls(R.data(), R.size(), 0);
  EXPECT_EQ(WordAt(R, 2), WordAt(R, 40));
  EXPECT_EQ(WordAt(R, 2), Jal(300));
  EXPECT_EQ(WordAt(R, 100), Jal(40));
  EXPECT_EQ(WordAt(R, 120), WordAt(Before, 120));
}

TEST(CallFilterTest, TheUnfilterUndoesItOnAnyBytes) {
  for (auto Calls : {KevaArm64Calls, KevaRiscv64Calls})
    for (const Input& In : Inputs()) {
      SCOPED_TRACE(In.Name);
      Bytes B = In.Data;
      Calls(B.data(), B.size(), 0);
      Calls(B.data(), B.size(), 1);
      EXPECT_TRUE(B == In.Data);
    }
}

TEST(PackTest, TheSelfExtractorPacksToLessThanTwoThirds) {
  Bytes Sfx = FileBytes(KEVASFX_TRIMMED_PATH);
  ASSERT_GT(Sfx.size(), 1000u);
  EXPECT_LT(Pack(Sfx).size() * 3, Sfx.size() * 2);
}

// The filter's purpose: calls of one routine from two places hold the same
// bytes. Bytes that only look like a branch, and the last 5 bytes, stay.
TEST(BranchFilterTest, CallsOfOneTargetBecomeAlike) {
  Bytes B(64, 0x90);
  B[3] = 0xE8;
  Put32(B, 4, 40 - 8);  // from 8 to 40
  B[20] = 0x0F;
  B[21] = 0x85;
  Put32(B, 22, 40 - 26);  // from 26 to 40
  B[30] = 0xE9;
  Put32(B, 31, 0x12345678);  // not a near distance
  B[59] = 0xE8;              // too close to the end
  Put32(B, 60, 5);
  Bytes Filtered = B;
  BranchFilter(Filtered);
  EXPECT_EQ(Get32(Filtered, 4), 40u);
  EXPECT_EQ(Get32(Filtered, 22), 40u);
  EXPECT_EQ(Get32(Filtered, 31), 0x12345678u);
  EXPECT_EQ(Get32(Filtered, 60), 5u);
  KevaUnfilter(Filtered.data(), static_cast<uint32_t>(Filtered.size()));
  EXPECT_TRUE(Filtered == B);
}

// Undone exactly whatever the bytes: branches at every alignment up to the
// image's end, targets before the image and past 2^24, and bytes dense with
// opcodes, whose operands overlap other branches.
TEST(BranchFilterTest, TheUnfilterUndoesItOnAnyBytes) {
  const uint8_t Opcodes[] = {0xE8, 0xE9, 0x0F, 0x80, 0x8F, 0x00, 0xFF, 0x7F};
  const uint32_t Operands[] = {0, 1, 0xFFFFFFFF, 0x00FFFFFF, 0xFF000000, 0x01000000, 0xFEFFFFFF};
  for (size_t Size = 0; Size < 24; ++Size)
    for (size_t At = 0; At < Size; ++At)
      for (uint8_t Op : {0xE8, 0xE9, 0x0F})
        for (uint32_t Operand : Operands) {
          Bytes B(Size, 0x90);
          B[At] = Op;
          if (Op == 0x0F && At + 1 < Size) B[At + 1] = 0x8C;
          for (size_t I = 0; I < 4; ++I)
            if (At + 1 + (Op == 0x0F) + I < Size)
              B[At + 1 + (Op == 0x0F) + I] = static_cast<uint8_t>(Operand >> 8 * I);
          Bytes Filtered = B;
          BranchFilter(Filtered);
          KevaUnfilter(Filtered.data(), static_cast<uint32_t>(Size));
          ASSERT_TRUE(Filtered == B) << "size " << Size << ", opcode " << int(Op) << " at " << At;
        }
  std::mt19937 Gen(8);
  Bytes Dense(50000);
  for (uint8_t& X : Dense) X = Opcodes[Gen() % 8];
  Bytes Filtered = Dense;
  BranchFilter(Filtered);
  EXPECT_FALSE(Filtered == Dense);
  KevaUnfilter(Filtered.data(), static_cast<uint32_t>(Filtered.size()));
  EXPECT_TRUE(Filtered == Dense);
}

// A small program as runtime/linux/program.ld lays one out: the headers and
// code read-execute at 0x400000, data read-write on a page of its own with
// the length stamp in it, and a stack that is not executable.
struct ProgramFile {
  Elf64_Ehdr Header{};
  Elf64_Phdr Segments[3]{};
  Bytes Code = RandomBytes(3000, 9), Data = Bytes(100, 0);
  uint64_t DataAt = 0x401000 + 0xBB8 + 0xE8;

  ProgramFile() {
    std::memcpy(Header.e_ident, ELFMAG, SELFMAG);
    Header.e_ident[EI_CLASS] = ELFCLASS64;
    Header.e_ident[EI_DATA] = ELFDATA2LSB;
    Header.e_type = ET_EXEC;
    Header.e_machine = EM_X86_64;
    Header.e_entry = 0x400000 + HeadersSize() + 16;
    Header.e_phoff = sizeof Header;
    Header.e_phentsize = sizeof(Elf64_Phdr);
    Header.e_phnum = 3;
    std::memcpy(Data.data() + 20, "KEVA-LENGTH-STAMP:StubSize", 26);
    Put32(Data, 52, 8850);
    Segments[0] = {PT_LOAD,
                   PF_R | PF_X,
                   0,
                   0x400000,
                   0x400000,
                   HeadersSize() + Code.size(),
                   HeadersSize() + Code.size(),
                   0x1000};
    Segments[1] = {PT_LOAD, PF_R | PF_W, HeadersSize() + Code.size(), DataAt, DataAt, Data.size(),
                   0x20000, 0x1000};
    Segments[2] = {PT_GNU_STACK, PF_R | PF_W, 0, 0, 0, 0, 0, 16};
  }
  static size_t HeadersSize() { return sizeof(Elf64_Ehdr) + 3 * sizeof(Elf64_Phdr); }
  Bytes File() const {
    Bytes F(reinterpret_cast<const uint8_t*>(&Header),
            reinterpret_cast<const uint8_t*>(&Header + 1));
    F.insert(F.end(), reinterpret_cast<const uint8_t*>(Segments),
             reinterpret_cast<const uint8_t*>(Segments + 3));
    F.insert(F.end(), Code.begin(), Code.end());
    F.insert(F.end(), Data.begin(), Data.end());
    return F;
  }
};

std::vector<Elf64_Phdr> SegmentsOf(const Bytes& File) {
  Elf64_Ehdr H;
  std::memcpy(&H, File.data(), sizeof H);
  std::vector<Elf64_Phdr> S(H.e_phnum);
  std::memcpy(S.data(), File.data() + H.e_phoff, H.e_phnum * sizeof(Elf64_Phdr));
  return S;
}

TEST(PackedFileTest, OneCodeSegmentForTheFileAndTheProgramsPagesEmpty) {
  ProgramFile Source;
  Program P;
  std::string Error;
  ASSERT_TRUE(ReadProgram(Source.File(), P, Error)) << Error;
  EXPECT_EQ(P.ImageAt, 0x400000 + ProgramFile::HeadersSize());
  EXPECT_EQ(P.Image.size(), Source.DataAt + Source.Data.size() - P.ImageAt);
  Bytes Stream = Pack(P.Image), File;
  ASSERT_TRUE(PackedFile(P, Bytes(KevaStubBegin, KevaStubEnd), Stream, File, Error)) << Error;

  std::vector<Elf64_Phdr> S = SegmentsOf(File);
  ASSERT_EQ(S.size(), 3u);
  EXPECT_EQ(S[0].p_type, uint32_t{PT_LOAD});
  EXPECT_EQ(S[0].p_flags, uint32_t{PF_R | PF_X});
  EXPECT_EQ(S[0].p_offset, 0u);
  EXPECT_EQ(S[0].p_filesz, File.size());
  EXPECT_LE(S[0].p_vaddr + S[0].p_memsz, 0x400000u);
  EXPECT_EQ(S[1].p_type, uint32_t{PT_LOAD});
  EXPECT_EQ(S[1].p_flags, uint32_t{PF_R | PF_W});
  EXPECT_EQ(S[1].p_filesz, 0u);
  EXPECT_EQ(S[1].p_vaddr, 0x400000u);
  EXPECT_GE(S[1].p_vaddr + S[1].p_memsz, Source.DataAt + 0x20000 + KEVA_PROB_BYTES);
  EXPECT_EQ(S[2].p_type, uint32_t{PT_GNU_STACK});
  EXPECT_EQ(S[2].p_flags, uint32_t{PF_R | PF_W});

  // The stamp's copy, where the build stamps it, and the unpacker's
  // parameters in front of it.
  std::vector<size_t> Tags = FindStampTags(File);
  ASSERT_EQ(Tags.size(), 1u);
  EXPECT_EQ(Tags[0] + StampCellSize + Stream.size(), File.size());
  StubParams Params;
  std::memcpy(&Params, &File[Tags[0] - sizeof Params], sizeof Params);
  EXPECT_EQ(Params.ImageAt, P.ImageAt);
  EXPECT_EQ(Params.ImageSize, P.Image.size());
  EXPECT_EQ(Params.CellAt, Source.DataAt + 52);
  EXPECT_EQ(Params.EntryAt, Source.Header.e_entry);
  EXPECT_EQ(Params.CodeAt, 0x400000u);
  EXPECT_EQ(Params.CodeSize, 0x1000u);
  EXPECT_GE(Params.ProbsAt, Source.DataAt + 0x20000);
  Elf64_Ehdr H;
  std::memcpy(&H, File.data(), sizeof H);
  EXPECT_EQ(H.e_entry, S[0].p_vaddr + PackedHeadersSize);
}

TEST(ProgramTest, RefusesWhatTheUnpackerCannotStandIn) {
  struct Case {
    const char* Name;
    void (*Change)(ProgramFile&);
    const char* Error;
  };
  const Case Cases[] = {
      {"not ELF", [](ProgramFile& F) { F.Header.e_ident[1] = 'X'; },
       "not a static ELF program of x86-64, aarch64 or riscv64"},
      {"a program of a processor without an unpacker",
       [](ProgramFile& F) { F.Header.e_machine = EM_386; },
       "not a static ELF program of x86-64, aarch64 or riscv64"},
      {"a dynamic program", [](ProgramFile& F) { F.Header.e_type = ET_DYN; },
       "not a static ELF program of x86-64, aarch64 or riscv64"},
      {"an interpreter", [](ProgramFile& F) { F.Segments[2].p_type = PT_INTERP; },
       "a segment of type 3 needs more than a static loader"},
      {"an executable stack", [](ProgramFile& F) { F.Segments[2].p_flags |= PF_X; },
       "the program asks for an executable stack"},
      {"writable code", [](ProgramFile& F) { F.Segments[0].p_flags |= PF_W; },
       "the first segment is writable"},
      {"executable data", [](ProgramFile& F) { F.Segments[1].p_flags |= PF_X; },
       "a segment behind the first is executable"},
      {"data on the code's last page",
       [](ProgramFile& F) { F.Segments[1].p_vaddr = F.Segments[1].p_paddr = 0x400FF0; },
       "the data shares a page with the code"},
      {"a segment past the file's end", [](ProgramFile& F) { F.Segments[1].p_filesz = 1 << 20; },
       "a segment lies beyond the file's end"},
      {"no length stamp", [](ProgramFile& F) { F.Data[20] = 'k'; }, "a length stamp found 0 times"},
      {"two length stamps",
       [](ProgramFile& F) { std::memcpy(F.Code.data(), "KEVA-LENGTH-STAMP:", 18); },
       "a length stamp found 2 times"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ProgramFile F;
    C.Change(F);
    Program P;
    std::string Error;
    EXPECT_FALSE(ReadProgram(F.File(), P, Error));
    EXPECT_EQ(Error, C.Error);
  }
}

}  // namespace
}  // namespace pack
