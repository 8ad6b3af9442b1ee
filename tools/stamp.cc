// stamp OUT NAME HEAD [TAIL]
//
// Writes OUT as HEAD followed by TAIL (if given), with the length stamp NAME
// inside HEAD set to HEAD's length: the build's way of making StubSize and
// StubOffset equal to the lengths of the files they describe. The stamp must
// occur exactly once in HEAD; the result is read back and checked.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t TagSize = 32;  // the tag field of a runtime::LengthStamp

using Bytes = std::vector<char>;

bool ReadWhole(const std::string& Path, Bytes& Out) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) return false;
  Out.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return !In.bad();
}

// Every offset at which the stamp tagged Name begins.
std::vector<size_t> FindStamps(const Bytes& File, const std::string& Name) {
  std::string Tag = "KEVA-LENGTH-STAMP:" + Name;
  Tag.resize(TagSize, '\0');
  std::vector<size_t> Found;
  for (size_t At = 0; At + TagSize + 4 <= File.size(); ++At)
    if (std::equal(Tag.begin(), Tag.end(), File.begin() + static_cast<long>(At)))
      Found.push_back(At);
  return Found;
}

uint32_t ValueAt(const Bytes& File, size_t At) {
  uint32_t V = 0;
  for (int I = 3; I >= 0; --I) V = V << 8 | static_cast<uint8_t>(File[At + TagSize + I]);
  return V;
}

void PutValue(Bytes& File, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) File[At + TagSize + I] = static_cast<char>(V >> (8 * I));
}

int Fail(const std::string& Message) {
  std::fprintf(stderr, "stamp: %s\n", Message.c_str());
  return 1;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 4 && Argc != 5) return Fail("usage: stamp OUT NAME HEAD [TAIL]");
  std::string Out = Argv[1], Name = Argv[2];
  Bytes Head, Tail;
  if (!ReadWhole(Argv[3], Head)) return Fail(std::string("cannot read ") + Argv[3]);
  if (Argc == 5 && !ReadWhole(Argv[4], Tail)) return Fail(std::string("cannot read ") + Argv[4]);
  std::vector<size_t> Stamps = FindStamps(Head, Name);
  if (Stamps.size() != 1)
    return Fail(Name + " stamp found " + std::to_string(Stamps.size()) + " times in " + Argv[3]);
  uint32_t Length = static_cast<uint32_t>(Head.size());
  PutValue(Head, Stamps[0], Length);
  {
    std::ofstream O(Out, std::ios::binary | std::ios::trunc);
    O.write(Head.data(), static_cast<long>(Head.size()));
    O.write(Tail.data(), static_cast<long>(Tail.size()));
    if (!O.flush()) return Fail("cannot write " + Out);
  }
  chmod(Out.c_str(), 0755);
  Bytes Check;
  if (!ReadWhole(Out, Check) || Check.size() != Head.size() + Tail.size() ||
      ValueAt(Check, Stamps[0]) != Length || FindStamps(Check, Name).front() != Stamps[0])
    return Fail("check of " + Out + " failed");
  std::printf("%s: %s = %u\n", Out.c_str(), Name.c_str(), Length);
  return 0;
}
