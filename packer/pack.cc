// pack IN OUT [UNPACKER]
//
// Writes OUT as the program IN packed: the unpacker of stub.S followed by
// IN's image, branch-filtered and compressed (compress.h), as the original
// self-extractor was stored packed with LZEXE. Running OUT runs IN: the
// unpacker rebuilds IN's memory as IN's own headers would have had the
// kernel build it. The stream is unpacked here once more, by the very
// routine the unpacker runs, and OUT is written only if that gives IN's
// image back. A Windows program (IN begins "MZ") is packed the same way,
// into a Windows program (pefile.h). A Linux program of aarch64 or riscv64
// is packed with UNPACKER, the bytes of its processor's unpacker (aarch64.S
// or riscv64.S with unpack.cc and its call filter, built by that
// processor's build), its calls filtered by that filter (callfilter.h), and
// its stream is checked with unpack.cc and the filter as compiled here.
#include <elf.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packer/branchfilter.h"
#include "packer/callfilter.h"
#include "packer/compress.h"
#include "packer/packedfile.h"
#include "packer/pefile.h"
#include "packer/peprogram.h"
#include "packer/program.h"
#include "packer/stub.h"
#include "packer/stub_pe.h"
#include "packer/unpack.h"

namespace {

using Bytes = std::vector<uint8_t>;

int Fail(const std::string& Message) {
  std::fprintf(stderr, "pack: %s\n", Message.c_str());
  return 1;
}

/// How a program's image is coded and decoded: x86's with the branch
/// filter and stub.S's decoder (which unfilters too), the others' with their
/// call filter and unpack.cc's decoder, then the filter undone.
struct Coding {
  void (*Calls)(uint8_t* Image, size_t Size, int Undo);  ///< none for x86
  void (*Decode)(uint8_t* Image, const uint8_t* Stream, size_t Size, void* Probs);
};
constexpr Coding X86Coding = {nullptr, KevaUnpack};

Coding CodingOf(uint16_t Machine) {
  if (Machine == EM_AARCH64) return {KevaArm64Calls, KevaDecodeStream};
  if (Machine == EM_RISCV) return {KevaRiscv64Calls, KevaDecodeStream};
  return X86Coding;
}

bool Unpacks(const Coding& C, const Bytes& Stream, const Bytes& Image) {
  Bytes Out(Image.size() + 1, 0);
  std::vector<uint32_t> Probs(KEVA_PROB_BYTES / 4);
  C.Decode(Out.data() + 1, Stream.data(), Image.size(), Probs.data());
  if (C.Calls) C.Calls(Out.data() + 1, Image.size(), 1);
  return std::memcmp(Out.data() + 1, Image.data(), Image.size()) == 0;
}

Bytes StreamOf(const Coding& C, Bytes Image) {
  if (C.Calls)
    C.Calls(Image.data(), Image.size(), 0);
  else
    pack::BranchFilter(Image);
  return pack::Compress(Image);
}

// The stream of Image, checked by decoding it as the unpacker will.
bool CheckedStream(const Coding& C, const Bytes& Image, Bytes& Stream, std::string& Error) {
  Stream = StreamOf(C, Image);
  if (!Unpacks(C, Stream, Image)) return Error = "the stream does not unpack to the image", false;
  return true;
}

bool PackWindows(const Bytes& File, Bytes& Stream, Bytes& Packed, std::string& Error) {
  pack::PeProgram P;
  return pack::ReadPeProgram(File, P, Error) && CheckedStream(X86Coding, P.Image, Stream, Error) &&
         pack::PackedPeFile(P, Stream, Packed, Error);
}

// A Linux program of x86-64 takes stub.S; one of another processor, Stub.
bool PackLinux(const Bytes& File, const Bytes& Stub, Bytes& Stream, Bytes& Packed,
               std::string& Error) {
  pack::Program P;
  if (!pack::ReadProgram(File, P, Error)) return false;
  bool X86 = P.Machine == EM_X86_64;
  if (!X86 && Stub.empty()) return Error = "a program of this processor needs its UNPACKER", false;
  return CheckedStream(CodingOf(P.Machine), P.Image, Stream, Error) &&
         pack::PackedFile(P, X86 ? Bytes(KevaStubBegin, KevaStubEnd) : Stub, Stream, Packed, Error);
}

bool ReadFile(const char* Name, Bytes& File) {
  std::ifstream In(Name, std::ios::binary);
  File.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return In.good() || In.eof();
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 3 && Argc != 4) return Fail("usage: pack IN OUT [UNPACKER]");
  Bytes File, Stub;
  if (!ReadFile(Argv[1], File)) return Fail(std::string("cannot read ") + Argv[1]);
  if (Argc == 4 && (!ReadFile(Argv[3], Stub) || Stub.empty()))
    return Fail(std::string("cannot read ") + Argv[3]);
  std::string Error;
  Bytes Stream, Packed;
  bool Windows = pack::IsDosFamily(File);
  bool Packs = Windows ? PackWindows(File, Stream, Packed, Error)
                       : PackLinux(File, Stub, Stream, Packed, Error);
  if (!Packs) return Fail(std::string(Argv[1]) + ": " + Error);
  size_t Unpacker =
      Windows ? (KevaPeStubEnd - KevaPeStubBegin) + (pack::DecoderEnd() - pack::DecoderBegin())
              : Packed.size() - Stream.size() - pack::PackedHeadersSize;
  std::ofstream Out(Argv[2], std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Packed.data()), static_cast<long>(Packed.size()));
  if (!Out.flush()) return Fail(std::string("cannot write ") + Argv[2]);
  chmod(Argv[2], 0755);
  std::printf("%s: %zu bytes packed to %zu (%.1f%%): unpacker %zu, stream %zu\n", Argv[2],
              File.size(), Packed.size(), 100.0 * static_cast<double>(Packed.size()) / File.size(),
              Unpacker, Stream.size());
  return 0;
}
