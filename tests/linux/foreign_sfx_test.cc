// The stored self-extractor of another processor (out/linux-arm64/kevasfx,
// out/linux-riscv64/kevasfx) under qemu-user, against the host's own on the
// same files: on the terminal harness (the prompt, ESC, Ctrl-C, the progress
// line and "done !", with the terminal given its settings back), and without
// a terminal over a table of KEVA files and options (the statuses, messages
// and files of both the same, the rebuilt bytes identical). The build makes
// one such test program per processor (FOREIGN_SFX_PATH, QEMU_PATH).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/term.h"
#include "tests/kevastream.h"
#include "tests/recordfiles.h"

namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;

const std::string Prompt = "Press any key to start extraction.. ESC to abort";

/// A run-time error's place is the program's own: it differs between processors.
std::string WithoutPlace(std::string Out) {
  if (Out.rfind("Runtime error ", 0) == 0 && Out.size() > 30) Out.replace(21, 9, "XXXX:XXXX");
  return Out;
}

/// How a run without a terminal ended and what it left.
struct Outcome {
  int Status = -1;
  std::string Out, Err;
  std::vector<std::string> Names;  ///< the folder's names afterwards, t.exe aside
  Bytes Made;                      ///< the recorded name's bytes, if it was made
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& S, const Outcome& O) {
  S << "status " << O.Status << ", stdout [" << O.Out << "], stderr [" << O.Err << "], names";
  for (const std::string& N : O.Names) S << " " << N;
  return S << ", " << O.Made.size() << " bytes made";
}

class ForeignSfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/foreign_sfx.XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
  }
  void TearDown() override { fs::remove_all(Dir); }

  /// Makes Dir/t.exe of Stub and Keva, and nothing else in Dir.
  void MakeExe(const std::string& Stub, const Bytes& Keva) {
    for (const auto& E : fs::directory_iterator(Dir)) fs::remove_all(E.path());
    Bytes Exe = kevatest::ReadFile(Stub);
    Exe.insert(Exe.end(), Keva.begin(), Keva.end());
    kevatest::WriteFile(Dir + "/t.exe", Exe);
    chmod((Dir + "/t.exe").c_str(), 0755);
  }

  /// The program line of t.exe: under qemu for the other processor. The
  /// whole path: qemu answers /proc/self/exe with the name as given, which
  /// after -d DIR would name another file.
  std::vector<std::string> Argv(bool Foreign, const std::vector<std::string>& Args) const {
    std::vector<std::string> V;
    if (Foreign) V.push_back(QEMU_PATH);
    V.push_back(Dir + "/t.exe");
    V.insert(V.end(), Args.begin(), Args.end());
    return V;
  }

  /// Runs t.exe of Stub and Keva with no terminal, Keys on standard input.
  Outcome Run(bool Foreign, const Bytes& Keva, const std::string& Name,
              const std::vector<std::string>& Args, const std::string& Keys) {
    MakeExe(Foreign ? FOREIGN_SFX_PATH : KEVASFX_PATH, Keva);
    term::Options O;
    O.Argv = Argv(Foreign, Args);
    O.Dir = Dir;
    O.NoTty = true;
    O.Stdin = Keys;
    term::Session S(O);
    Outcome R;
    R.Status = S.Wait(term::Millis(120000)).Code;
    R.Out = WithoutPlace(S.Stdout());
    R.Err = S.Stderr();
    for (const auto& E : fs::recursive_directory_iterator(Dir))
      if (E.path().filename() != "t.exe") R.Names.push_back(fs::relative(E.path(), Dir).string());
    std::sort(R.Names.begin(), R.Names.end());
    if (!Name.empty() && fs::is_regular_file(Dir + "/" + Name))
      R.Made = kevatest::ReadFile(Dir + "/" + Name);
    return R;
  }

  /// t.exe of Stub and Keva at its prompt on the terminal.
  std::unique_ptr<term::Session> AtPrompt(bool Foreign, const Bytes& Keva) {
    MakeExe(Foreign ? FOREIGN_SFX_PATH : KEVASFX_PATH, Keva);
    term::Options O;
    O.Argv = Argv(Foreign, {});
    O.Dir = Dir;
    auto T = std::make_unique<term::Session>(O);
    EXPECT_TRUE(T->WaitFor(Prompt, term::Millis(30000)));
    // The key goes in once the program has the terminal in its key mode: a
    // key typed earlier is echoed, and a break may beat the handler.
    for (int I = 0; I < 3000 && T->Modes() == T->StartModes(); ++I) T->Pump(term::Millis(10));
    EXPECT_NE(T->Modes(), T->StartModes()) << T->Dump();
    return T;
  }

  std::string Dir;
};

// Files of every kind of ending: good ones of several sizes (the window
// shifts in the larger), without and with a record, damaged ones, one that
// ends early, one that is no KEVA file; each with the options a user gives.
TEST_F(ForeignSfxTest, TheSameEndingsAndFilesAsTheHostsSelfExtractor) {
  struct Case {
    std::string What;
    Bytes Keva;
    std::string Name;
  };
  Bytes Text = kevatest::SampleData(150, 1), Large = kevatest::SampleData(300000, 2);
  Bytes WithRecord = kevatest::KevaWithRecord(Dir, Large, "r.bin");
  std::vector<Case> Cases = {
      {"the sample", kevatest::ReadFile(KEVA_SOURCE_DIR "/samples/hej.kv"), "hej.txt"},
      {"an empty file", kevatest::Compress({}, "e.txt"), "e.txt"},
      {"150 bytes", kevatest::Compress(Text, "t.txt"), "t.txt"},
      {"noise", kevatest::Compress(kevatest::Noise(70000, 3), "n.bin"), "n.bin"},
      {"a file with a record", WithRecord, "r.bin"},
      {"no KEVA file", Bytes{'h', 'e', 'l', 'l', 'o'}, ""},
  };
  Bytes Short(WithRecord.begin(), WithRecord.begin() + static_cast<long>(WithRecord.size() / 2));
  Cases.push_back({"data that ends early", Short, "r.bin"});
  for (const kevatest::RecordFlip& F : kevatest::RecordFlips(static_cast<int>(WithRecord.size()))) {
    Bytes Damaged = WithRecord;
    Damaged[F.Offset] ^= F.Bit;
    Cases.push_back({"a bit flipped at " + std::to_string(F.Offset), Damaged, "r.bin"});
  }
  struct Way {
    std::vector<std::string> Args;
    std::string Keys;
  };
  const Way Ways[] = {{{}, "x"},
                      {{}, "\x1b"},
                      {{}, ""},
                      {{"-y"}, ""},
                      {{"-l"}, ""},
                      {{"-t"}, "x"},
                      {{"-y", "-d", "sub"}, ""},
                      {{"-y", "-d", "no/such"}, ""},
                      {{"-V"}, ""},
                      {{"-h"}, ""},
                      {{"-Z"}, ""}};
  for (const Case& C : Cases)
    for (const Way& W : Ways) {
      std::string Label = C.What + ", options";
      for (const std::string& A : W.Args) Label += " " + A;
      SCOPED_TRACE(Label);
      Outcome Host = Run(false, C.Keva, C.Name, W.Args, W.Keys);
      Outcome Foreign = Run(true, C.Keva, C.Name, W.Args, W.Keys);
      EXPECT_EQ(Foreign, Host);
    }
}

// A file cut inside the stored self-extractor (a download that stopped)
// says so and extracts nothing, as the host's does, wherever the cut falls
// behind the unpacker: at a page's edge, behind it, half way, a byte short.
TEST_F(ForeignSfxTest, AFileCutInsideTheStoredProgramSaysSoAsOnTheHost) {
  const Outcome Expected = {
      1, "", "This file is incomplete (cut short); nothing extracted\r\n", {}, {}};
  Bytes Keva = kevatest::Compress(kevatest::SampleData(5000, 7), "x.txt");
  for (bool Foreign : {false, true}) {
    const std::string Stub = Foreign ? FOREIGN_SFX_PATH : KEVASFX_PATH;
    const long Stored = static_cast<long>(fs::file_size(Stub));
    for (long Cut : {2048L, 4096L, 4097L, Stored / 2 + 1, Stored - 1}) {
      SCOPED_TRACE((Foreign ? "foreign, cut at " : "host, cut at ") + std::to_string(Cut));
      MakeExe(Stub, Keva);
      fs::resize_file(Dir + "/t.exe", static_cast<uintmax_t>(Cut));
      term::Options O;
      O.Argv = Argv(Foreign, {"-y"});
      O.Dir = Dir;
      O.NoTty = true;
      term::Session S(O);
      Outcome R;
      R.Status = S.Wait(term::Millis(60000)).Code;
      R.Out = S.Stdout();
      R.Err = S.Stderr();
      for (const auto& E : fs::directory_iterator(Dir))
        if (E.path().filename() != "t.exe") R.Names.push_back(E.path().filename().string());
      EXPECT_EQ(R, Expected);
    }
  }
}

TEST_F(ForeignSfxTest, PromptThenEscLeavesTheScreenAsTheHostsDoes) {
  Bytes Keva = kevatest::Compress(kevatest::SampleData(1000, 4), "x.txt");
  std::string Screens[2];
  for (bool Foreign : {false, true}) {
    auto T = AtPrompt(Foreign, Keva);
    T->Type("\x1b");
    EXPECT_EQ(T->Wait(), term::Exited(1)) << Foreign;
    EXPECT_EQ(T->Modes(), T->StartModes()) << Foreign;
    EXPECT_FALSE(fs::exists(Dir + "/x.txt")) << Foreign;
    Screens[Foreign] = T->Text();
  }
  EXPECT_EQ(Screens[1], Screens[0]);
}

TEST_F(ForeignSfxTest, CtrlCAtThePromptEndsAsTheHostsDoes) {
  Bytes Keva = kevatest::Compress(kevatest::SampleData(1000, 5), "x.txt");
  term::Status Ends[2];
  for (bool Foreign : {false, true}) {
    auto T = AtPrompt(Foreign, Keva);
    T->Type("\x03");
    Ends[Foreign] = T->Wait();
    EXPECT_EQ(T->Modes(), T->StartModes()) << Foreign;
    EXPECT_FALSE(fs::exists(Dir + "/x.txt")) << Foreign;
  }
  EXPECT_EQ(Ends[1].Code, Ends[0].Code);
  EXPECT_EQ(Ends[1].Signal, Ends[0].Signal);
}

// A file large enough for the progress line to be rewritten many times: it
// is seen while the work goes on, and the screen at the end is the host's.
TEST_F(ForeignSfxTest, TheProgressLineThenDoneAsOnTheHost) {
  Bytes Data = kevatest::SampleData(6 << 20, 6);
  Bytes Keva = kevatest::Compress(Data, "big.bin");
  std::string Screens[2];
  for (bool Foreign : {false, true}) {
    auto T = AtPrompt(Foreign, Keva);
    T->Type("x");
    if (Foreign) {
      EXPECT_TRUE(T->WaitFor("%  left to decompress.", term::Millis(60000)));
    }
    EXPECT_EQ(T->Wait(term::Millis(120000)), term::Exited(0)) << T->Dump();
    EXPECT_EQ(T->Modes(), T->StartModes());
    EXPECT_TRUE(kevatest::ReadFile(Dir + "/big.bin") == Data);
    Screens[Foreign] = T->Text();
  }
  EXPECT_NE(Screens[1].find("done !"), std::string::npos);
  EXPECT_EQ(Screens[1], Screens[0]);
}

}  // namespace
