// The self-extractor ended by a signal, at its prompt and in the middle of a
// long decode, started by /bin/sh (which, unlike an interactive bash,
// repairs no terminal settings itself). The shell records `stty -g` before
// and after the program and the status it saw; the terminal must be exactly
// as it was. SIGINT is the keyboard break: "^C", a line end, status 255.
// Every other signal that ends a process (SIGTERM, SIGHUP, SIGUSR1, SIGALRM
// ...) ends the program by that signal. The recorded name never receives a
// partial file, and no temporary file stays. Ctrl-Z (SIGTSTP) stops it with
// the terminal given back, and `fg` resumes it in key mode.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/harness/term.h"
#include "tests/kevastream.h"

namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;

const std::string Prompt = "Press any key to start extraction.. ESC to abort";

// The shell's script: settings before, the program, its status, settings after.
const std::string Script = "stty -g >before; ./t.exe; echo $? >status; stty -g >after";

// The process whose parent is Parent, or 0.
pid_t ChildOf(pid_t Parent) {
  DIR* Proc = opendir("/proc");
  pid_t Found = 0;
  while (dirent* E = Proc ? readdir(Proc) : nullptr) {
    pid_t Pid = static_cast<pid_t>(atoi(E->d_name));
    if (Pid <= 0) continue;
    std::ifstream Stat("/proc/" + std::string(E->d_name) + "/stat");
    std::string Line;
    std::getline(Stat, Line);
    size_t Close = Line.rfind(')');  // the name may hold blanks and parentheses
    if (Close == std::string::npos) continue;
    char State;
    int PPid = 0;
    if (sscanf(Line.c_str() + Close + 1, " %c %d", &State, &PPid) == 2 && PPid == Parent) {
      Found = Pid;
      break;
    }
  }
  if (Proc) closedir(Proc);
  return Found;
}

class SignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/sfx_signals.XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
    // Large enough that the decode runs for many progress rewrites.
    Bytes Exe = kevatest::ReadFile(KEVASFX_PATH);
    Bytes Keva = kevatest::Compress(kevatest::SampleData(8 << 20, 9), "large.dat");
    Exe.insert(Exe.end(), Keva.begin(), Keva.end());
    kevatest::WriteFile(Dir + "/t.exe", Exe);
    chmod((Dir + "/t.exe").c_str(), 0755);
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string Read(const std::string& Name) const {
    std::ifstream In(Dir + "/" + Name);
    std::string S;
    std::getline(In, S);
    return S;
  }

  // The names in Dir, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> All;
    for (const auto& E : fs::directory_iterator(Dir)) All.push_back(E.path().filename());
    std::sort(All.begin(), All.end());
    return All;
  }

  std::string Dir;
};

enum class Phase { Prompt, Decode };

struct Case {
  int Sig;
  Phase When;
};

std::string Describe(const Case& C) {
  return std::string(strsignal(C.Sig)) +
         (C.When == Phase::Prompt ? " at the prompt" : " while decoding");
}

TEST_F(SignalTest, EachSignalLeavesTheTerminalAsItWas) {
  const Case Cases[] = {
      {SIGINT, Phase::Prompt},  {SIGTERM, Phase::Prompt}, {SIGHUP, Phase::Prompt},
      {SIGUSR1, Phase::Prompt}, {SIGINT, Phase::Decode},  {SIGTERM, Phase::Decode},
      {SIGHUP, Phase::Decode},  {SIGUSR1, Phase::Decode}, {SIGALRM, Phase::Decode},
      {SIGXCPU, Phase::Decode}, {SIGQUIT, Phase::Decode}};
  // On a busy machine the rest of a decode can outrun the test between the
  // progress line and the signal, and the run ends in "done !" (status 0): such
  // a run says nothing of the signal, and the case is run again, a few times at
  // most, so that a program that ignores the signal still fails it.
  constexpr int Attempts = 5;
  for (const Case& C : Cases) {
    SCOPED_TRACE(Describe(C));
    for (int Attempt = 1;; ++Attempt) {
      fs::remove(Dir + "/large.dat");
      fs::remove(Dir + "/status");
      term::Session T({.Argv = term::Shell(Script), .Dir = Dir});
      ASSERT_TRUE(T.WaitFor(Prompt));
      pid_t Program = ChildOf(T.Pid());
      ASSERT_GT(Program, 0);
      if (C.When == Phase::Decode) {
        T.Type("x");
        ASSERT_TRUE(T.FeedUntil("90 %  left"));
      }
      // Keys are read without echo meanwhile, so there is something to restore.
      bool KeyMode = T.Modes() != T.StartModes();
      bool Sent = kill(Program, C.Sig) == 0;
      T.Resume();
      EXPECT_EQ(T.Wait(), term::Exited(0));  // the shell's own end, after the second stty
      if (C.When == Phase::Decode && Read("status") == "0" && Attempt < Attempts) continue;

      EXPECT_TRUE(KeyMode);
      EXPECT_TRUE(Sent);
      EXPECT_EQ(Read("after"), Read("before"));
      EXPECT_FALSE(Read("before").empty());
      EXPECT_EQ(T.Modes(), T.StartModes());
      int Expected = C.Sig == SIGINT ? 255 : 128 + C.Sig;
      EXPECT_EQ(Read("status"), std::to_string(Expected));
      if (C.Sig == SIGINT) {
        int Row = C.When == Phase::Prompt ? 5 : 6;  // below the prompt, or after the progress line
        std::string Line = T.Trimmed(Row);
        ASSERT_GE(Line.size(), 2u) << T.Dump();
        EXPECT_EQ(Line.substr(Line.size() - 2), "^C") << T.Dump();
        EXPECT_EQ(T.Cursor(), (term::Pos{Row + 1, 1})) << T.Dump();  // and a line end
      } else {
        EXPECT_EQ(T.Text().find("^C"), std::string::npos) << T.Dump();
      }
      EXPECT_EQ(T.Text().find("done !"), std::string::npos) << T.Dump();
      EXPECT_EQ(Names(), (std::vector<std::string>{"after", "before", "status", "t.exe"}));
      break;
    }
  }
}

// A file size limit is a full disk: run-time error 101, the terminal as it
// was, and nothing left under the recorded name.
TEST_F(SignalTest, AFileSizeLimitIsRunTimeError101) {
  term::Session T({.Argv = term::Shell("stty -g >before; ulimit -f 100; ./t.exe; echo $? >status; "
                                       "stty -g >after"),
                   .Dir = Dir});
  ASSERT_TRUE(T.WaitFor(Prompt));
  T.Type("x");
  EXPECT_EQ(T.Wait(), term::Exited(0));
  EXPECT_EQ(Read("status"), "101");
  EXPECT_EQ(T.Stdout().rfind("Runtime error 101 at ", 0), 0u) << T.Stdout();
  EXPECT_EQ(Read("after"), Read("before"));
  EXPECT_EQ(T.Modes(), T.StartModes());
  EXPECT_EQ(Names(), (std::vector<std::string>{"after", "before", "status", "t.exe"}));
}

TEST_F(SignalTest, ASignalIgnoredAtTheStartStaysIgnored) {
  // As under nohup: the hangup leaves the program running, and ESC ends it.
  term::Session T({.Argv = term::Shell("trap '' HUP; ./t.exe"), .Dir = Dir});
  ASSERT_TRUE(T.WaitFor(Prompt));
  pid_t Program = ChildOf(T.Pid());
  ASSERT_GT(Program, 0);
  ASSERT_EQ(kill(Program, SIGHUP), 0);
  T.Pump(std::chrono::milliseconds(200));
  T.Type("\x1b");
  EXPECT_EQ(T.Wait(), term::Exited(1));
  EXPECT_EQ(T.Modes(), T.StartModes());
}

// Runs T until Done holds, for at most Timeout; whether it held.
bool PumpUntil(term::Session& T, const std::function<bool()>& Done,
               term::Millis Timeout = term::Millis(3000)) {
  auto Until = std::chrono::steady_clock::now() + Timeout;
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= Until) return false;
    T.Pump(term::Millis(10));
  }
  return true;
}

// Ctrl-Z at the prompt, under a shell with job control (set -m) that repairs
// no settings: while the program is stopped the terminal is as it was, and
// after `fg` the program reads keys without echo again, so ESC arrives as
// the key that ends it instead of standing on the screen as ^[.
TEST_F(SignalTest, CtrlZAtThePromptThenFgThenEsc) {
  term::Session T({.Argv = term::Shell("stty -g >before; set -m; ./t.exe; stty -g >stopped; "
                                       "fg; echo $? >status; stty -g >after"),
                   .Dir = Dir});
  ASSERT_TRUE(T.WaitFor(Prompt));
  const std::string KeyMode = T.Modes();
  ASSERT_NE(KeyMode, T.StartModes());
  T.Type("\x1a");
  // The shell takes the settings once the program has stopped, then resumes it.
  ASSERT_TRUE(PumpUntil(T, [&] { return fs::exists(Dir + "/stopped"); })) << T.Dump();
  EXPECT_TRUE(PumpUntil(T, [&] { return T.Modes() == KeyMode; })) << "no key mode after fg";
  T.Type("\x1b");
  EXPECT_EQ(T.Wait(term::Millis(5000)), term::Exited(0));  // the shell's own end
  EXPECT_EQ(Read("status"), "1");
  EXPECT_EQ(Read("stopped"), Read("before"));
  EXPECT_EQ(Read("after"), Read("before"));
  EXPECT_FALSE(Read("before").empty());
  EXPECT_EQ(T.Text().find("^["), std::string::npos) << T.Dump();
  EXPECT_FALSE(fs::exists(Dir + "/large.dat"));
}

}  // namespace
