// pack IN OUT
//
// Writes OUT as the program IN packed: the unpacker of stub.S followed by
// IN's image, branch-filtered and compressed (compress.h), as the original
// self-extractor was stored packed with LZEXE. Running OUT runs IN: the
// unpacker rebuilds IN's memory as IN's own headers would have had the
// kernel build it. The stream is unpacked here once more, by the very
// routine the unpacker runs, and OUT is written only if that gives IN's
// image back. A Windows program (IN begins "MZ") is packed the same way,
// into a Windows program (pefile.h).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "build/pack/branchfilter.h"
#include "build/pack/compress.h"
#include "build/pack/packedfile.h"
#include "build/pack/pefile.h"
#include "build/pack/peprogram.h"
#include "build/pack/program.h"
#include "build/pack/stub.h"
#include "build/pack/stub_pe.h"

namespace {

using Bytes = std::vector<uint8_t>;

int Fail(const std::string& Message) {
  std::fprintf(stderr, "pack: %s\n", Message.c_str());
  return 1;
}

bool Unpacks(const Bytes& Stream, const Bytes& Image) {
  Bytes Out(Image.size() + 1, 0);
  std::vector<uint32_t> Probs(KEVA_PROB_BYTES / 4);
  KevaUnpack(Out.data() + 1, Stream.data(), Image.size(), Probs.data());
  return std::memcmp(Out.data() + 1, Image.data(), Image.size()) == 0;
}

Bytes StreamOf(Bytes Image) {
  pack::BranchFilter(Image);
  return pack::Compress(Image);
}

// Packs File with the reader and the writer of its kind of program.
template <class Program, class Reader, class Writer>
bool PackAs(const Bytes& File, Reader Read, Writer Write, Bytes& Stream, Bytes& Packed,
            std::string& Error) {
  Program P;
  if (!Read(File, P, Error)) return false;
  Stream = StreamOf(P.Image);
  if (!Unpacks(Stream, P.Image)) return Error = "the stream does not unpack to the image", false;
  return Write(P, Stream, Packed, Error);
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 3) return Fail("usage: pack IN OUT");
  std::ifstream In(Argv[1], std::ios::binary);
  if (!In) return Fail(std::string("cannot read ") + Argv[1]);
  Bytes File((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  std::string Error;
  Bytes Stream, Packed;
  bool Windows = pack::IsDosFamily(File);
  bool Packs = Windows ? PackAs<pack::PeProgram>(File, pack::ReadPeProgram, pack::PackedPeFile,
                                                 Stream, Packed, Error)
                       : PackAs<pack::Program>(File, pack::ReadProgram, pack::PackedFile, Stream,
                                               Packed, Error);
  if (!Packs) return Fail(std::string(Argv[1]) + ": " + Error);
  size_t Unpacker =
      Windows ? (KevaPeStubEnd - KevaPeStubBegin) + (pack::DecoderEnd() - pack::DecoderBegin())
              : KevaStubEnd - KevaStubBegin;
  std::ofstream Out(Argv[2], std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Packed.data()), static_cast<long>(Packed.size()));
  if (!Out.flush()) return Fail(std::string("cannot write ") + Argv[2]);
  chmod(Argv[2], 0755);
  std::printf("%s: %zu bytes packed to %zu (%.1f%%): unpacker %zu, stream %zu\n", Argv[2],
              File.size(), Packed.size(), 100.0 * static_cast<double>(Packed.size()) / File.size(),
              Unpacker, Stream.size());
  return 0;
}
