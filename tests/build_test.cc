// The joined programs on disk: each length stamp holds the length of the
// file it describes, so the converter copies exactly the stored
// self-extractor and the self-extractor finds its data right behind itself.
// And the stored self-extractor, packed or not, never has a page that is
// writable and executable, on disk or running.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ReadWhole(const char* Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The value of the stamp tagged Name, found exactly once in Bytes.
uint32_t StampIn(const std::string& Bytes, const std::string& Name) {
  std::string Tag = "KEVA-LENGTH-STAMP:" + Name;
  Tag.resize(32, '\0');
  size_t At = Bytes.find(Tag);
  EXPECT_NE(At, std::string::npos) << Name;
  EXPECT_EQ(Bytes.find(Tag, At + 1), std::string::npos) << Name << " stamped twice";
  if (At == std::string::npos) return 0;
  uint32_t V = 0;
  for (int I = 3; I >= 0; --I) V = V << 8 | static_cast<uint8_t>(Bytes[At + 32 + I]);
  return V;
}

// Each converter with the stored self-extractor it carries: Linux's, and
// where the Windows programs are built the Windows converter and the Linux
// converter that makes Windows files.
struct Joined {
  const char* Converter;
  const char* SelfExtractor;
};
std::vector<Joined> Programs() {
  std::vector<Joined> P = {{KEVAEXE_PATH, KEVASFX_PATH}};
#ifdef KEVAEXE_EXE_PATH
  P.push_back({KEVAEXE_EXE_PATH, KEVASFX_EXE_PATH});
  P.push_back({KEVAEXE_WINDOWS_PATH, KEVASFX_EXE_PATH});
#endif
  return P;
}

TEST(BuildTest, StubSizeIsTheLengthOfTheStoredSelfExtractor) {
  for (const Joined& J : Programs()) {
    std::string Sfx = ReadWhole(J.SelfExtractor);
    ASSERT_GT(Sfx.size(), 0u) << J.SelfExtractor;
    EXPECT_EQ(StampIn(Sfx, "StubSize"), Sfx.size()) << J.SelfExtractor;
  }
}

TEST(BuildTest, StubOffsetIsTheLengthOfTheConverterProgram) {
  for (const Joined& J : Programs()) {
    std::string Exe = ReadWhole(J.Converter);
    std::string Sfx = ReadWhole(J.SelfExtractor);
    ASSERT_GT(Exe.size(), Sfx.size()) << J.Converter;
    uint32_t StubOffset = StampIn(Exe.substr(0, Exe.size() - Sfx.size()), "StubOffset");
    ASSERT_EQ(StubOffset + Sfx.size(), Exe.size()) << J.Converter;
    EXPECT_TRUE(Exe.compare(StubOffset, std::string::npos, Sfx) == 0)
        << J.Converter << ": the tail is not the stored self-extractor";
  }
}

// The converter that makes Windows files on Linux is the Linux converter's
// program as it is, with the other self-extractor behind it.
TEST(BuildTest, TheLinuxConverterForWindowsFilesIsTheLinuxProgram) {
#ifndef KEVAEXE_WINDOWS_PATH
  GTEST_SKIP() << "the Windows programs are not built";
#else
  std::string Linux = ReadWhole(KEVAEXE_PATH), ForWindows = ReadWhole(KEVAEXE_WINDOWS_PATH);
  size_t Program = Linux.size() - ReadWhole(KEVASFX_PATH).size();
  EXPECT_EQ(ForWindows.substr(0, Program), Linux.substr(0, Program));
#endif
}

std::vector<Elf64_Phdr> SegmentsOf(const std::string& File) {
  Elf64_Ehdr H;
  if (File.size() < sizeof H) return {};
  std::memcpy(&H, File.data(), sizeof H);
  std::vector<Elf64_Phdr> S(H.e_phnum);
  if (H.e_phoff + S.size() * sizeof(Elf64_Phdr) > File.size()) return {};
  std::memcpy(S.data(), File.data() + H.e_phoff, S.size() * sizeof(Elf64_Phdr));
  return S;
}

TEST(BuildTest, NoSegmentOfTheStoredSelfExtractorIsWritableAndExecutable) {
  std::vector<Elf64_Phdr> Segments = SegmentsOf(ReadWhole(KEVASFX_PATH));
  ASSERT_FALSE(Segments.empty());
  bool Stack = false;
  for (const Elf64_Phdr& S : Segments) {
    if (S.p_type == PT_LOAD) {
      EXPECT_FALSE((S.p_flags & PF_W) && (S.p_flags & PF_X)) << std::hex << S.p_vaddr;
    }
    if (S.p_type == PT_GNU_STACK) Stack = !(S.p_flags & PF_X);
  }
  EXPECT_TRUE(Stack) << "no stack segment, or an executable one";
}

// The mappings of a process, one line each, as /proc shows them.
std::vector<std::string> Mappings(pid_t Pid) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/maps");
  std::vector<std::string> Lines;
  for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
  return Lines;
}

// Whether Pid runs the self-extractor and waits in the kernel (for its key).
bool Waits(pid_t Pid) {
  std::string Proc = "/proc/" + std::to_string(Pid);
  std::error_code Error;
  if (std::filesystem::read_symlink(Proc + "/exe", Error) !=
      std::filesystem::canonical(KEVASFX_PATH))
    return false;
  std::ifstream In(Proc + "/stat");
  std::string Stat((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  size_t End = Stat.rfind(')');
  return End != std::string::npos && Stat.size() > End + 2 && Stat[End + 2] == 'S';
}

// Once it waits for its key (the program in its place, unpacked if it was
// packed), no mapping of the self-extractor is writable and executable.
TEST(BuildTest, TheRunningSelfExtractorHasNoWritableAndExecutablePage) {
  int Keys[2];
  ASSERT_EQ(pipe(Keys), 0);
  pid_t Pid = fork();
  if (Pid == 0) {
    setsid();  // no terminal: the key comes from standard input
    dup2(Keys[0], 0);
    close(Keys[1]);
    int Null = open("/dev/null", O_WRONLY);
    dup2(Null, 1);
    dup2(Null, 2);
    execl(KEVASFX_PATH, KEVASFX_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(Keys[0]);
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Waits(Pid) && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::vector<std::string> Maps = Mappings(Pid);
  close(Keys[1]);  // no key: the program ends as on ESC
  int Status = 0;
  waitpid(Pid, &Status, 0);
  ASSERT_FALSE(Maps.empty());
  for (const std::string& Line : Maps) {
    std::istringstream Fields(Line);
    std::string Range, Perms;
    Fields >> Range >> Perms;
    EXPECT_FALSE(Perms.size() > 2 && Perms[1] == 'w' && Perms[2] == 'x') << Line;
  }
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 1) << Status;
}

}  // namespace
