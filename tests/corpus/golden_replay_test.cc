// The fuzz targets' golden KEVA files and every input that once made a fuzz
// target fail, run through the programs as built: each as a self-extracting
// file (without a terminal, the key from standard input), and through
// `keva -d`. The self-extractor must end in one of its own outcomes and
// rebuild what keva rebuilds. Under the sanitize preset this replays the
// files through the sanitized programs too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kevastream.h"

namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;

struct Ran {
  int Status = -1;  // exit status, or 128 + signal
  Bytes Out;        // standard output
};

// Runs Argv in Dir in a session of its own, with Stdin as standard input.
Ran RunIn(const std::string& Dir, const std::vector<std::string>& Argv, const std::string& Stdin) {
  kevatest::WriteFile(Dir + "/.stdin", Bytes(Stdin.begin(), Stdin.end()));
  pid_t Pid = fork();
  if (Pid == 0) {
    setsid();
    if (chdir(Dir.c_str()) != 0) _exit(120);
    dup2(open(".stdin", O_RDONLY), 0);
    dup2(open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open("/dev/null", O_WRONLY), 2);
    std::vector<char*> Args;
    for (const std::string& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
    Args.push_back(nullptr);
    execv(Args[0], Args.data());
    _exit(121);
  }
  int WaitStatus = 0;
  waitpid(Pid, &WaitStatus, 0);
  Ran R;
  R.Status = WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 128 + WTERMSIG(WaitStatus);
  R.Out = kevatest::ReadFile(Dir + "/.stdout");
  fs::remove(Dir + "/.stdout");
  fs::remove(Dir + "/.stdin");
  return R;
}

std::vector<fs::path> GoldenFiles() {
  std::vector<fs::path> Files;
  for (const char* Sub : {"fuzz/corpus/decode", "fuzz/regressions/decode"}) {
    fs::path Dir = fs::path(KEVA_SOURCE_DIR) / Sub;
    if (!fs::is_directory(Dir)) continue;
    for (const fs::directory_entry& E : fs::directory_iterator(Dir)) {
      std::string Name = E.path().filename();
      if (E.is_regular_file() && Name[0] != '.' && Name.rfind("README", 0) != 0)
        Files.push_back(E.path());
    }
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

// The recorded name when it is a plain file name in the current directory,
// which both programs create as it stands; empty otherwise.
std::string PlainName(const Bytes& Keva) {
  if (Keva.size() < 9 || Keva.size() < 9u + Keva[7]) return "";
  std::string Name(Keva.begin() + 8, Keva.begin() + 8 + Keva[7]);
  bool Plain = !Name.empty() && Name.size() <= 79 && Name[0] != '.' &&
               std::all_of(Name.begin(), Name.end(),
                           [](char C) { return C > ' ' && C < 127 && C != '/' && C != '\\'; });
  return Plain ? Name : "";
}

TEST(GoldenReplayTest, SelfExtractorEndsInItsOutcomesAndAgreesWithKeva) {
  std::vector<fs::path> Files = GoldenFiles();
  ASSERT_GT(Files.size(), 10u);
  char Template[] = "/tmp/golden_replay.XXXXXX";
  ASSERT_NE(mkdtemp(Template), nullptr);
  std::string Dir = Template;
  Bytes Stub = kevatest::ReadFile(KEVASFX_PATH);
  for (const fs::path& File : Files) {
    SCOPED_TRACE(File.filename().string());
    std::string Work = Dir + "/" + File.filename().string();
    fs::create_directory(Work);
    Bytes Keva = kevatest::ReadFile(File);
    Bytes Exe = Stub;
    Exe.insert(Exe.end(), Keva.begin(), Keva.end());
    kevatest::WriteFile(Work + "/t.exe", Exe);
    chmod((Work + "/t.exe").c_str(), 0755);

    Ran Sfx = RunIn(Work, {Work + "/t.exe"}, "x");
    EXPECT_TRUE(Sfx.Status == 0 || Sfx.Status == 1) << "status " << Sfx.Status;
    std::string Name = PlainName(Keva);
    if (Name.empty()) continue;
    EXPECT_TRUE(Sfx.Out.empty());  // no run-time error
    Ran ByKeva = RunIn(Work, {KEVA_PATH, "-d", "-c", "-q", File.string()}, "");
    EXPECT_EQ(Sfx.Status == 0, ByKeva.Status == 0) << "keva -d status " << ByKeva.Status;
    if (fs::exists(Work + "/" + Name)) {
      EXPECT_TRUE(kevatest::ReadFile(Work + "/" + Name) == ByKeva.Out);
    }
  }
  fs::remove_all(Dir);
}

}  // namespace
