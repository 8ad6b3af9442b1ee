// dospack STUB IN OUT NAME
//
// Packs the DOS program IN (a flat MZ file of dos.ld: a 32-byte header, then
// the image that loads at 0x100) into OUT: the same header, now for the
// packed length, then the unpacker STUB (packer/stub_dos.S, as bytes)
// with its four words filled in, then the image branch filtered and packed
// as the other platforms' stored self-extractor is (packer/). The
// length stamp NAME inside the image gets OUT's length, as tools/stamp.cc
// would give an unpacked file; OUT is padded to that length. The packed
// stream is decoded again here, by the x86-64 decoder of the same stream,
// and checked against the image.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packer/branchfilter.h"
#include "packer/compress.h"
#include "packer/stub.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t HeaderSize = 32;
constexpr size_t TagSize = 32;            // a runtime::LengthStamp's tag, then its value
constexpr unsigned ImageBase = 0x100;     // where DOS loads the image: behind the PSP
constexpr unsigned MoveCeiling = 0xFF00;  // the moved bytes end below this, a tiny stack above
constexpr unsigned ProbsRoom = KEVA_PROB_BYTES + 6;  // the unpacker's probabilities and state
constexpr unsigned SegmentParagraphs = 0x1000, PspParagraphs = 0x10;
constexpr int Attempts = 8;      // stamp values tried before the packed length holds
constexpr size_t CheckSize = 4;  // the sum's negative at the file's end (unpack.S)

bool ReadWhole(const std::string& Path, Bytes& Out) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) return false;
  Out.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return !In.bad();
}

void PutWord(Bytes& B, size_t At, unsigned V) {
  B[At] = uint8_t(V);
  B[At + 1] = uint8_t(V >> 8);
}

unsigned Word(const Bytes& B, size_t At) {
  return B[At] | unsigned(B[At + 1]) << 8;
}

int Fail(const std::string& Message) {
  std::fprintf(stderr, "dospack: %s\n", Message.c_str());
  return 1;
}

// The one place of the stamp tagged Name in Image, or npos.
size_t FindStamp(const Bytes& Image, const std::string& Name, std::string& Problem) {
  std::string Tag = "KEVA-LENGTH-STAMP:" + Name;
  Tag.resize(TagSize, '\0');
  size_t Found = std::string::npos, Count = 0;
  for (size_t At = 0; At + TagSize + 4 <= Image.size(); ++At)
    if (std::equal(Tag.begin(), Tag.end(), Image.begin() + long(At))) Found = At, ++Count;
  if (Count != 1) Problem = Name + " stamp found " + std::to_string(Count) + " times";
  return Count == 1 ? Found + TagSize : std::string::npos;
}

void PutStamp(Bytes& Image, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) Image[At + size_t(I)] = uint8_t(V >> (8 * I));
}

// Image packed, or empty when the stream does not decode to it again.
Bytes Packed(const Bytes& Image) {
  Bytes Filtered = Image;
  pack::BranchFilter(Filtered);
  Bytes Stream = pack::Compress(Filtered);
  Bytes Check(Image.size() + 1, 0), Probs(KEVA_PROB_BYTES + 4);
  void* Aligned = Probs.data() + (4 - reinterpret_cast<uintptr_t>(Probs.data()) % 4) % 4;
  KevaUnpack(Check.data() + 1, Stream.data(), Image.size(), Aligned);  // Check[0]: the 0 before
  return std::equal(Image.begin(), Image.end(), Check.begin() + 1) ? Stream : Bytes();
}

// The check behind the moved bytes: the negative of their sum, which the
// unpacker adds to the sum it takes as it moves them. Its top byte is never
// 0 (a sum of fewer than 2^24 bytes' worth), so that a file that lacks only
// its last byte is caught too.
void AppendCheck(Bytes& Out) {
  uint32_t Sum = 0;
  for (size_t At = HeaderSize; At < Out.size(); ++At) Sum += Out[At];
  uint32_t Check = 0u - Sum;
  for (int I = 0; I < 4; ++I) Out.push_back(uint8_t(Check >> (8 * I)));
}

// The file for Image with the stamp at StampAt set to Length: header, stub
// and packed bytes, padded to Length when it is longer.
Bytes Build(const Bytes& Header, const Bytes& Stub, Bytes Image, size_t StampAt, uint32_t Length,
            std::string& Problem) {
  PutStamp(Image, StampAt, Length);
  Bytes Stream = Packed(Image);
  if (Stream.empty()) {
    Problem = "the packed image does not unpack to the image";
    return {};
  }
  Bytes Out = Header;
  Out.insert(Out.end(), Stub.begin(), Stub.end());
  Out.insert(Out.end(), Stream.begin(), Stream.end());
  if (Out.size() + CheckSize < Length) Out.resize(Length - CheckSize, 0);
  unsigned Loaded = unsigned(Out.size() + CheckSize - HeaderSize);
  unsigned ImageEnd = ImageBase + unsigned(Image.size());
  unsigned ProbsAt = (ImageEnd + 15) & ~15u;
  unsigned MoveTo = (MoveCeiling - Loaded) & ~15u;
  if (Loaded >= MoveCeiling || MoveTo < ImageBase + Loaded || MoveTo < ProbsAt + ProbsRoom) {
    Problem = "the image, the probabilities and the packed bytes do not fit in 64 KB";
    return {};
  }
  PutWord(Out, HeaderSize + 2, ImageEnd);
  PutWord(Out, HeaderSize + 4, Loaded - CheckSize);
  PutWord(Out, HeaderSize + 6, MoveTo);
  PutWord(Out, HeaderSize + 8, ProbsAt / 16);
  AppendCheck(Out);
  PutWord(Out, 2, unsigned(Out.size() % 512));
  PutWord(Out, 4, unsigned((Out.size() + 511) / 512));
  // Memory up to the end of the stack's segment, as the unpacked program
  // asks: SS counts from the load segment, 16 paragraphs above the PSP.
  unsigned StackSegment = (Word(Header, 14) + PspParagraphs) & 0xFFFF;
  unsigned Extra = StackSegment + SegmentParagraphs - PspParagraphs - (Loaded + 15) / 16;
  PutWord(Out, 10, Extra);
  PutWord(Out, 12, Extra);
  return Out;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 5) return Fail("usage: dospack STUB IN OUT NAME");
  Bytes Stub, In;
  if (!ReadWhole(Argv[1], Stub) || Stub.size() < 10 || Stub[0] != 0xEB)
    return Fail(std::string("no unpacker in ") + Argv[1]);
  if (!ReadWhole(Argv[2], In) || In.size() <= HeaderSize || In[0] != 'M' || In[1] != 'Z' ||
      Word(In, 6) != 0 || Word(In, 8) != HeaderSize / 16 || Word(In, 20) != ImageBase)
    return Fail(std::string("no DOS program of dos.ld in ") + Argv[2]);
  Bytes Header(In.begin(), In.begin() + HeaderSize), Image(In.begin() + HeaderSize, In.end());
  std::string Problem;
  size_t StampAt = FindStamp(Image, Argv[4], Problem);
  if (StampAt == std::string::npos) return Fail(Problem + " in " + Argv[2]);
  // The stamp is packed with the image, so its value changes the packed
  // length: a value at least as long as the packed file is padded to.
  uint32_t Length = 0;
  Bytes Out;
  for (int Attempt = 0; Attempt < Attempts; ++Attempt) {
    Out = Build(Header, Stub, Image, StampAt, Length, Problem);
    if (Out.empty()) return Fail(Problem);
    if (Out.size() == Length) break;
    Length = uint32_t(Out.size()) > Length ? uint32_t(Out.size()) : Length;
  }
  if (Out.size() != Length) return Fail("the stamp's value and the packed length do not agree");
  std::ofstream O(Argv[3], std::ios::binary | std::ios::trunc);
  O.write(reinterpret_cast<const char*>(Out.data()), long(Out.size()));
  if (!O.flush()) return Fail(std::string("cannot write ") + Argv[3]);
  std::printf("%s: %s = %u (an image of %zu bytes packed)\n", Argv[3], Argv[4], Length,
              Image.size());
  return 0;
}
