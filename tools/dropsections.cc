// dropsections IN OUT
//
// Writes OUT as the executable IN without its section table and the
// sections no segment loads (.comment, .shstrtab): the loader reads only the
// program headers, and these bytes would travel at the head of every
// self-extracting file for nothing. OUT ends where the last loaded segment
// ends in the file, so the bytes appended behind it are never taken for part
// of the program.
#include <elf.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& Message) {
  std::fprintf(stderr, "dropsections: %s\n", Message.c_str());
  return 1;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 3) return Fail("usage: dropsections IN OUT");
  std::ifstream In(Argv[1], std::ios::binary);
  std::vector<char> File((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  Elf64_Ehdr Header;
  if (File.size() < sizeof Header) return Fail(std::string(Argv[1]) + " is too short");
  std::memcpy(&Header, File.data(), sizeof Header);
  if (std::memcmp(Header.e_ident, ELFMAG, SELFMAG) != 0 || Header.e_ident[EI_CLASS] != ELFCLASS64 ||
      Header.e_phentsize != sizeof(Elf64_Phdr) ||
      Header.e_phoff + Header.e_phnum * sizeof(Elf64_Phdr) > File.size())
    return Fail(std::string(Argv[1]) + " is not a 64-bit ELF executable");

  size_t End = Header.e_phoff + Header.e_phnum * sizeof(Elf64_Phdr);
  for (int I = 0; I < Header.e_phnum; ++I) {
    Elf64_Phdr P;
    std::memcpy(&P, File.data() + Header.e_phoff + I * sizeof P, sizeof P);
    if (P.p_offset + P.p_filesz > File.size()) return Fail("a segment lies beyond the file's end");
    if (P.p_offset + P.p_filesz > End) End = P.p_offset + P.p_filesz;
  }
  Header.e_shoff = 0;
  Header.e_shnum = 0;
  Header.e_shstrndx = SHN_UNDEF;
  std::memcpy(File.data(), &Header, sizeof Header);
  File.resize(End);

  std::ofstream Out(Argv[2], std::ios::binary | std::ios::trunc);
  Out.write(File.data(), static_cast<long>(File.size()));
  if (!Out.flush()) return Fail(std::string("cannot write ") + Argv[2]);
  chmod(Argv[2], 0755);
  return 0;
}
