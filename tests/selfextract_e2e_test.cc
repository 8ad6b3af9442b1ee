// The self-extractor run as a user runs it. Without a terminal (a new
// session, the key from standard input) for the file outcomes, statuses and
// messages; on a pseudo-terminal with a terminal emulator as the screen for
// what a person sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "format/check.h"
#include "tests/kevastream.h"
#include "tests/recordfiles.h"

namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;
using kevatest::StreamBuilder;

const std::string Prompt = "Press any key to start extraction.. ESC to abort";
const std::string SignatureError = "Error: Not a keva file !";
const std::string Incomplete = "Error: The keva data ends too early, the file is incomplete !";
const std::string Damaged = "Error: The keva data is damaged, the file is incomplete !";
const std::string Unsafe = "Error: Unsafe file name in the keva file, nothing extracted: ";
const std::string LinkFolder =
    "Error: A folder in the file name is a symbolic link, nothing extracted: ";
const std::string CutShort = "This file is incomplete (cut short); nothing extracted\r\n";
const std::string NoKey = "Error: No key can be read, nothing extracted !";
const std::string CheckFailed =
    "Error: The keva data is damaged (check failed), nothing extracted !";
constexpr int RecordBytes = 52;  // the integrity record keva writes after the stream

Bytes B(const std::string& S) {
  return Bytes(S.begin(), S.end());
}
std::string S(const Bytes& D) {
  return std::string(D.begin(), D.end());
}

struct Outcome {
  int Status = -1;  // exit status, or 128 + signal
  std::string Out;  // standard output
  std::string Err;  // standard error: the screen's messages without a terminal
};

struct RunOptions {
  std::string Keys = "x";        // standard input
  bool HoldStdinOpen = false;    // a pipe that stays open: the key read waits
  bool UnreadableStdin = false;  // opened for writing only, as nohup leaves it
  bool NoStderr = false;         // standard error closed
  int* StdoutPipe = nullptr;     // standard output is a pipe; its reading end goes here
  std::vector<std::string> Args;
  rlim_t FileLimit = RLIM_INFINITY;   // bytes a written file may reach
  std::function<void(pid_t)> During;  // runs while the program runs
  bool HideProc = false;              // an empty /proc, in a mount namespace of its own
  int Umask = -1;                     // the program's umask; -1: the test's own
};

// A run with these arguments and nothing on standard input.
RunOptions KeylessRun(std::vector<std::string> Args) {
  RunOptions O;
  O.Keys = "";
  O.Args = std::move(Args);
  return O;
}

constexpr int CannotHideProc = 122;  // the status of a run that could not hide /proc

class SelfExtractorTest : public ::testing::Test {
 protected:
  // The programs run in Dir, which lies in a parent folder of the test's
  // own: a name that escapes Dir lands there, where the test looks for it
  // and removes it, never in the shared temporary folder.
  void SetUp() override {
    char Template[] = "/tmp/sfx_e2e.XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Parent = Template;
    Dir = Parent + "/work";
    ASSERT_TRUE(fs::create_directory(Dir));
  }
  void TearDown() override { fs::remove_all(Parent); }

  // A self-extracting file: the stored self-extractor, then Keva.
  std::string MakeExe(const Bytes& Keva, const std::string& Name = "test.exe") {
    Bytes Exe = kevatest::ReadFile(KEVASFX_PATH);
    Exe.insert(Exe.end(), Keva.begin(), Keva.end());
    std::string Path = Dir + "/" + Name;
    kevatest::WriteFile(Path, Exe);
    chmod(Path.c_str(), 0755);
    return Path;
  }

  // Runs Exe in Dir in a session of its own, so it has no terminal.
  Outcome Run(const std::string& Exe, const RunOptions& O = {}) {
    std::string OutPath = Dir + "/.stdout", ErrPath = Dir + "/.stderr", InPath = Dir + "/.stdin";
    kevatest::WriteFile(InPath, B(O.Keys));
    int Hold[2] = {-1, -1}, Piped[2] = {-1, -1};
    if (O.HoldStdinOpen && pipe(Hold) != 0) return {};
    if (O.StdoutPipe && pipe(Piped) != 0) return {};
    pid_t Pid = fork();
    if (Pid == 0) {
      setsid();
      if (O.HideProc && (unshare(CLONE_NEWNS) != 0 ||
                         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                         mount("none", "/proc", "tmpfs", 0, nullptr) != 0))
        _exit(CannotHideProc);
      if (chdir(Dir.c_str()) != 0) _exit(120);
      int In = O.HoldStdinOpen     ? Hold[0]
               : O.UnreadableStdin ? open(InPath.c_str(), O_WRONLY)
                                   : open(InPath.c_str(), O_RDONLY);
      dup2(In, 0);
      dup2(O.StdoutPipe ? Piped[1] : open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      dup2(open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      if (O.NoStderr) close(2);
      if (O.Umask >= 0) umask(static_cast<mode_t>(O.Umask));
      if (O.FileLimit != RLIM_INFINITY) {
        struct rlimit L = {O.FileLimit, O.FileLimit};
        setrlimit(RLIMIT_FSIZE, &L);
        signal(SIGXFSZ, SIG_IGN);  // so a write past the limit fails with EFBIG
      }
      std::vector<char*> Argv = {const_cast<char*>(Exe.c_str())};
      for (const std::string& A : O.Args) Argv.push_back(const_cast<char*>(A.c_str()));
      Argv.push_back(nullptr);
      execv(Exe.c_str(), Argv.data());
      _exit(121);
    }
    if (O.HoldStdinOpen) close(Hold[0]);
    if (O.StdoutPipe) {
      close(Piped[1]);
      *O.StdoutPipe = Piped[0];
    }
    if (O.During) O.During(Pid);
    int WaitStatus = 0;
    waitpid(Pid, &WaitStatus, 0);
    if (O.HoldStdinOpen) close(Hold[1]);
    if (O.StdoutPipe) close(Piped[0]);
    Outcome R;
    R.Status = WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 128 + WTERMSIG(WaitStatus);
    R.Out = O.StdoutPipe ? "" : S(kevatest::ReadFile(OutPath));
    R.Err = S(kevatest::ReadFile(ErrPath));
    fs::remove(OutPath);
    fs::remove(ErrPath);
    fs::remove(InPath);
    return R;
  }

  // The names in Dir other than the self-extracting files.
  std::vector<std::string> Created() {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir))
      if (E.path().extension() != ".exe") Names.push_back(E.path().filename().string());
    return Names;
  }

  bool Exists(const std::string& Name) { return fs::exists(fs::symlink_status(Dir + "/" + Name)); }
  Bytes Contents(const std::string& Name) { return kevatest::ReadFile(Dir + "/" + Name); }

  std::string Parent, Dir;
};

// What the screen gets before the announcement.
std::string Greeting() {
  return "\r\nKeva Self-extracting file ! for Linux terminals\r\n\r\n" + Prompt + "\r\n";
}

TEST_F(SelfExtractorTest, RebuildsAFileOfSeveralMiBAcrossManyShifts) {
  Bytes Data = kevatest::SampleData(5 << 20, 11);
  std::string Exe = MakeExe(kevatest::Compress(Data, "big.dat"));
  Outcome R = Run(Exe);
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Out, "");
  ASSERT_TRUE(Exists("big.dat"));
  EXPECT_TRUE(Contents("big.dat") == Data);
  // The screen's messages, each once: the rewrites of the progress line are
  // dropped without a terminal.
  EXPECT_EQ(R.Err, Greeting() + "Decompressing " + Exe + " to big.dat  \r\n" +
                       "100 %  left to decompress.  \r\ndone !\r\n");
}

// Files made by the KEVA compressor: its parses use references the test
// encoder never makes (long distances, copies that run past the newest byte).
TEST_F(SelfExtractorTest, RebuildsWhatTheCompressorMade) {
  if (!fs::exists(KEVA_PATH)) GTEST_SKIP() << "no compressor built";
  Bytes Data = kevatest::SampleData(6 << 20, 21);
  for (size_t I = 0; I < Data.size(); I += 3) Data[I] ^= static_cast<uint8_t>(I / 7919);
  kevatest::WriteFile(Dir + "/original", Data);
  for (const char* Level : {"-1", "-9"}) {
    std::string Cmd = std::string(KEVA_PATH) + " -q " + Level + " -c -N rebuilt.dat " + Dir +
                      "/original > " + Dir + "/made.kv";
    ASSERT_EQ(system(Cmd.c_str()), 0) << Level;
    Outcome R = Run(MakeExe(kevatest::ReadFile(Dir + "/made.kv")));
    EXPECT_EQ(R.Status, 0) << Level << R.Err;
    EXPECT_TRUE(Contents("rebuilt.dat") == Data) << Level;
    fs::remove(Dir + "/rebuilt.dat");
  }
}

// Groups of eight references of the longest length (MinLen 4: 160 bytes a
// group) fill OutBuf to its last byte, its 512,000 bytes being a multiple
// of 160, so that a run of groups decoded fast ends with OutBuf exactly
// full. keva never writes such a file; another encoder may. With the
// progress line the runs end at other places too, so the file is large
// enough that some run still ends there.
TEST_F(SelfExtractorTest, GroupsThatFillOutBufExactlyAreWrittenOut) {
  constexpr uint32_t Groups = 50000;
  StreamBuilder Stream;
  for (uint32_t I = 0; I < Groups * 8; ++I) Stream.Reference(15, 3);  // '0' fill, copied on
  std::string Exe = MakeExe(kevatest::KevaFile(Groups * 160, "full.dat", 4, Stream.Stream()));
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"-y"}, std::vector<std::string>{"-y", "-q"}}) {
    SCOPED_TRACE(Args.back());
    RunOptions O;
    O.Args = Args;
    Outcome R = Run(Exe, O);
    EXPECT_EQ(R.Status, 0) << R.Out;
    EXPECT_EQ(R.Err.find("done !") != std::string::npos, Args.back() != "-q")
        << R.Err;  // -q: errors only
    EXPECT_TRUE(Exists("full.dat") && Contents("full.dat") == Bytes(Groups * 160, '0'));
    fs::remove(Dir + "/full.dat");
  }
}

// With no terminal the messages go to standard error; when that is closed
// they are dropped, and the work goes on: no file takes the stream's place.
TEST_F(SelfExtractorTest, AClosedStandardErrorDoesNotStopTheWork) {
  Bytes Data = kevatest::SampleData(200000, 8);
  RunOptions O;
  O.NoStderr = true;
  Outcome R = Run(MakeExe(kevatest::Compress(Data, "quiet.dat")), O);
  EXPECT_EQ(R.Status, 0) << R.Out;
  EXPECT_EQ(R.Out, "");
  EXPECT_TRUE(Contents("quiet.dat") == Data);
}

TEST_F(SelfExtractorTest, ConverterOutputRebuildsTheSample) {
  std::string Exe = Dir + "/hej.exe";
  std::string Cmd = std::string(KEVAEXE_PATH) + " " + KEVA_SOURCE_DIR + "/samples/hej.kv " + Exe +
                    " </dev/null 2>/dev/null >/dev/null";
  ASSERT_EQ(system(Cmd.c_str()), 0);
  Outcome R = Run(Exe);
  EXPECT_EQ(R.Status, 0) << R.Err;
  ASSERT_TRUE(Exists("hej.txt"));
  EXPECT_NE(S(Contents("hej.txt")).find("byte for byte"), std::string::npos);
}

// ESC ends the run silently; an input with no key at all (empty, or one
// that cannot be read, as under `nohup prog &`) says so.
TEST_F(SelfExtractorTest, EscOrNoKeyAtThePromptEndsWithStatus1) {
  std::string Exe = MakeExe(kevatest::Compress(B("data"), "x.txt"));
  struct Case {
    std::string Keys;
    bool Unreadable;
    std::string Err;
  } Cases[] = {{"\x1b", false, Greeting()},
               {"", false, Greeting() + NoKey + "\r\n"},
               {"x", true, Greeting() + NoKey + "\r\n"}};
  for (const Case& C : Cases) {
    RunOptions O;
    O.Keys = C.Keys;
    O.UnreadableStdin = C.Unreadable;
    Outcome R = Run(Exe, O);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, C.Err);
    EXPECT_TRUE(Created().empty());
  }
}

TEST_F(SelfExtractorTest, TheFilesNameAndFolderChangeNothing) {
  Bytes Data = B("the same bytes");
  std::string Sub = Dir + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
  fs::create_directories(Sub);
  std::string Exe = MakeExe(kevatest::Compress(Data, "same.txt"),
                            std::string(60, 'd') + "/" + std::string(60, 'e') + "/renamed.exe");
  Outcome R = Run(Exe);
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Err.find("Decompressing " + Exe + " to same.txt  "), std::string::npos);
  EXPECT_TRUE(Contents("same.txt") == Data);  // relative to the current directory
}

// The options. Run with none, the self-extractor behaves as it always did
// (the tests above); -h, -V and a wrong option end it before anything else.
// What a script reads goes to standard output (the help, the version, the
// listing, a test's lines), the errors to the screen (standard error here);
// -l and -t wait for no key, and -q says nothing.
TEST_F(SelfExtractorTest, OptionsSayWhatIsDone) {
  Bytes Data = kevatest::SampleData(30000, 3);
  std::string Exe = MakeExe(kevatest::Compress(Data, "same.txt"));
  const std::string Usage = "Usage: the self-extracting file, with no options or with:\r\n";
  const std::string Version = "Keva Self-extracting file, version 1.02 for Linux terminals\r\n";
  const std::string Listing = "Name: same.txt\r\nOriginal size: 30000\r\nKeva data: ";
  const std::string Tested = "Testing " + Exe + " to same.txt  \r\n";
  const std::string Unknown = "Error: Unknown option: ";
  struct Case {
    std::vector<std::string> Args;
    std::string Keys;
    int Status;
    std::vector<std::string> Out, Err;  // in standard output, in the messages
    const char* Made;                   // the file that stands afterwards, or null
  } Cases[] = {
      {{"-h"}, "x", 0, {Usage, "  -d DIR  extract into DIR\r\n"}, {}, nullptr},
      {{"--help"}, "x", 0, {Usage}, {}, nullptr},
      {{"-yh"}, "x", 0, {Usage}, {}, nullptr},
      {{"-V"}, "x", 0, {Version}, {}, nullptr},
      {{"--version"}, "x", 0, {Version}, {}, nullptr},
      {{"-k"}, "x", 2, {}, {Unknown + "-k\r\n" + Usage}, nullptr},
      {{"-yk"}, "x", 2, {}, {Unknown + "-k\r\n" + Usage}, nullptr},
      // An option with a character too many is no option: its letter is named.
      {{"-tk"}, "x", 2, {}, {Unknown + "-k\r\n"}, nullptr},
      {{"-lk"}, "", 2, {}, {Unknown + "-k\r\n"}, nullptr},
      {{"-hk"}, "x", 2, {}, {Unknown + "-k\r\n" + Usage}, nullptr},
      {{"-Vk"}, "x", 2, {}, {Unknown + "-k\r\n"}, nullptr},
      {{"--helpx"}, "x", 2, {}, {Unknown + "--helpx\r\n"}, nullptr},
      {{"--frob"}, "x", 2, {}, {Unknown + "--frob\r\n" + Usage}, nullptr},
      {{"--yes=1"}, "x", 2, {}, {Unknown + "--yes=1\r\n"}, nullptr},
      {{"--ye"}, "x", 2, {}, {Unknown + "--ye\r\n"}, nullptr},
      {{"-"}, "x", 2, {}, {Unknown + "-\r\n"}, nullptr},
      {{"word"}, "x", 2, {}, {Unknown + "word\r\n"}, nullptr},
      {{"-d"}, "x", 2, {}, {"Error: No folder after -d\r\n" + Usage}, nullptr},
      {{"-yd"}, "x", 2, {}, {"Error: No folder after -yd\r\n"}, nullptr},
      {{"--directory"}, "x", 2, {}, {"Error: No folder after --directory\r\n"}, nullptr},
      {{"-l", "-t"}, "x", 2, {}, {"Error: Options that clash: -l -t\r\n" + Usage}, nullptr},
      {{"-tl"}, "x", 2, {}, {"Error: Options that clash: -l -t\r\n"}, nullptr},
      {{"-o", "-n"}, "x", 2, {}, {"Error: Options that clash: -o -n\r\n"}, nullptr},
      {{"-l"}, "", 0, {Listing, "\r\nIntegrity record: no\r\n"}, {}, nullptr},
      {{"--list"}, "", 0, {Listing}, {}, nullptr},
      {{"-lq"}, "", 0, {Listing}, {}, nullptr},
      {{"-t"}, "", 0, {Tested, "done !\r\n"}, {}, nullptr},
      {{"--test"}, "", 0, {Tested, "done !\r\n"}, {}, nullptr},
      {{"-tq"}, "", 0, {}, {}, nullptr},
      {{"-y"}, "", 0, {}, {"done !\r\n"}, "same.txt"},
      {{"--yes"}, "", 0, {}, {"done !\r\n"}, "same.txt"},
      {{"-q"}, "", 0, {}, {}, "same.txt"},
      {{"--quiet"}, "", 0, {}, {}, "same.txt"},
      {{"-yq"}, "", 0, {}, {}, "same.txt"},
      {{"-qqy"}, "", 0, {}, {}, "same.txt"},  // a repeated flag is harmless
      {{"-y", "-q", "-d", "made/here"}, "", 0, {}, {}, "made/here/same.txt"},
      {{"-yqdmade/here"}, "", 0, {}, {}, "made/here/same.txt"},
      {{"-qd", "made/here"}, "", 0, {}, {}, "made/here/same.txt"},
      {{"--directory", "made/here", "--yes"}, "", 0, {}, {"done !\r\n"}, "made/here/same.txt"},
      {{"--directory=made/here"}, "", 2, {}, {Unknown + "--directory=made/here\r\n"}, nullptr},
      {{"--directory", "made/here", "-q"}, "", 0, {}, {}, "made/here/same.txt"},
  };
  fs::create_directory(Dir + "/made");
  for (const Case& C : Cases) {
    std::string Said;
    for (const std::string& A : C.Args) Said += A + " ";
    RunOptions O;
    O.Args = C.Args;
    O.Keys = C.Keys;
    Outcome R = Run(Exe, O);
    EXPECT_EQ(R.Status, C.Status) << Said << R.Err;
    for (const std::string& Text : C.Out)
      EXPECT_NE(R.Out.find(Text), std::string::npos) << Said << R.Out;
    for (const std::string& Text : C.Err)
      EXPECT_NE(R.Err.find(Text), std::string::npos) << Said << R.Err;
    // Nothing else: no greeting or prompt where no key is waited for, and
    // nothing at all where there is nothing to say.
    if (C.Out.empty()) {
      EXPECT_EQ(R.Out, "") << Said;
    }
    if (C.Err.empty()) {
      EXPECT_EQ(R.Err, "") << Said;
    }
    EXPECT_EQ((R.Out + R.Err).find(Prompt), std::string::npos) << Said;
    if (C.Made) {
      EXPECT_TRUE(Contents(C.Made) == Data) << Said;
      fs::remove(Dir + "/" + C.Made);
    }
    EXPECT_EQ(Created(), std::vector<std::string>{"made"}) << Said;  // nothing else made
  }
  // A test of damaged data fails, says so on the screen, and makes nothing.
  RunOptions O;
  O.Args = {"-t"};
  Outcome R = Run(
      MakeExe(kevatest::KevaFile(10, "part.dat", 2, StreamBuilder().Literals("ab").Stream())), O);
  EXPECT_EQ(R.Status, 1);
  EXPECT_TRUE(R.Err.starts_with(Incomplete + "\r\n")) << R.Err;
  EXPECT_NE(R.Out.find("Testing "), std::string::npos) << R.Out;
  EXPECT_EQ(Created(), std::vector<std::string>{"made"});
}

// -d takes its folder whole, however long (past the 79 characters of a file
// name, past the 255 of a text), and makes it with its missing parents, as
// mkdir -p does; an empty folder is a wrong option, and -l and -t make none.
TEST_F(SelfExtractorTest, TheFolderOfDIsTakenWholeAndMadeWithItsParents) {
  Bytes Data = kevatest::SampleData(3000, 4);
  std::string Exe = MakeExe(kevatest::Compress(Data, "same.txt"));
  std::string Long = Dir + "/" + std::string(100, 'a') + "/target_folder_the_user_asked_for";
  std::string Longer =
      Dir + "/" + std::string(120, 'b') + "/" + std::string(120, 'c') + "/" + std::string(120, 'd');
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Made;  // the file made, from Dir; empty: none
  } Cases[] = {
      {{"-y", "-q", "-d", Long}, 0, Long.substr(Dir.size() + 1) + "/same.txt"},
      {{"-y", "-q", "-d", Longer}, 0, Longer.substr(Dir.size() + 1) + "/same.txt"},
      {{"-y", "-q", "-d", "x/y//z/"}, 0, "x/y/z/same.txt"},
      {{"-y", "-d", ""}, 2, ""},
      {{"-l", "-d", "listed"}, 0, ""},
      {{"-t", "-y", "-d", "tested"}, 0, ""},
  };
  for (const Case& C : Cases) {
    RunOptions O;
    O.Args = C.Args;
    O.Keys = "";
    Outcome R = Run(Exe, O);
    EXPECT_EQ(R.Status, C.Status) << C.Args.back() << R.Err;
    if (C.Made.empty()) {
      EXPECT_TRUE(Created().empty()) << C.Args.back();
    } else {
      EXPECT_TRUE(Contents(C.Made) == Data) << C.Made;
      EXPECT_EQ(Created().size(), 1u);
    }
    for (const std::string& Name : Created()) fs::remove_all(Dir + "/" + Name);
  }
  EXPECT_FALSE(Exists("same.txt"));
}

// Without /proc (a chroot, a small container) the self-extractor opens its
// own file by the name it was run by, also a relative one when -d changes
// the folder, and shows that name.
TEST_F(SelfExtractorTest, WithoutProcTheOwnFileIsFoundByTheNameItWasRunBy) {
  Bytes Data = kevatest::SampleData(20000, 8);
  MakeExe(kevatest::Compress(Data, "same.txt"));
  struct Case {
    std::string Exe;
    std::vector<std::string> Args;
    std::string Made;
  } Cases[] = {{Dir + "/test.exe", {"-y"}, "same.txt"},
               {"./test.exe", {"-y", "-d", "sub/deeper"}, "sub/deeper/same.txt"},
               {"test.exe", {"-y"}, "same.txt"}};
  for (const Case& C : Cases) {
    RunOptions O;
    O.Args = C.Args;
    O.HideProc = true;
    Outcome R = Run(C.Exe, O);
    if (R.Status == CannotHideProc)
      GTEST_SKIP() << "cannot hide /proc here (needs the right to mount)";
    EXPECT_EQ(R.Status, 0) << C.Exe << R.Out << R.Err;
    EXPECT_NE(R.Err.find("Decompressing " + C.Exe + " to same.txt  "), std::string::npos) << R.Err;
    EXPECT_TRUE(Contents(C.Made) == Data) << C.Made;
    fs::remove_all(Dir + "/sub");
    fs::remove(Dir + "/same.txt");
  }
}

// An existing file at the recorded name: without a terminal it is replaced
// as ever, unless -n keeps it (status 1, the file untouched); -o replaces
// it too. (At a terminal the question comes first: the screen tests.)
TEST_F(SelfExtractorTest, AnExistingFileIsKeptWithMinusN) {
  Bytes Data = B("new bytes");
  std::string Exe = MakeExe(kevatest::Compress(Data, "report.pdf"));
  struct Case {
    std::vector<std::string> Args;
    int Status;
    bool Replaced;
  } Cases[] = {{{"-y"}, 0, true}, {{"-yo"}, 0, true}, {{"-yn"}, 1, false}, {{"-qn"}, 1, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Args[0]);
    kevatest::WriteFile(Dir + "/report.pdf", B("the user's edits"));
    RunOptions O;
    O.Args = C.Args;
    Outcome R = Run(Exe, O);
    EXPECT_EQ(R.Status, C.Status) << R.Err;
    EXPECT_TRUE(Contents("report.pdf") == (C.Replaced ? Data : B("the user's edits")));
    if (!C.Replaced) {
      EXPECT_TRUE(R.Err.ends_with("Error: The file exists, nothing extracted: report.pdf\r\n"))
          << R.Err;
    }
    EXPECT_EQ(Created(), std::vector<std::string>{"report.pdf"});
  }
  // With nothing at the name, -n changes nothing.
  fs::remove(Dir + "/report.pdf");
  RunOptions O;
  O.Args = {"-yn"};
  Outcome R = Run(Exe, O);
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_TRUE(Contents("report.pdf") == Data);
}

TEST_F(SelfExtractorTest, WrongSignatureIsRejected) {
  struct Case {
    const char* What;
    Bytes Keva;
  } Cases[] = {
      {"nothing behind the self-extractor", {}},
      {"wrong first byte", B("XV\x1a\x00\x00\x00\x01\x01x\x02")},
      {"wrong second byte", B("KX\x1a\x00\x00\x00\x01\x01x\x02")},
      {"wrong third byte", B("KV\x1b\x00\x00\x00\x01\x01x\x02")},
      {"cut inside the signature", B("KV")},
  };
  for (const Case& C : Cases) {
    Outcome R = Run(MakeExe(C.Keva));
    EXPECT_EQ(R.Status, 1) << C.What;
    EXPECT_EQ(R.Err, Greeting() + "\r\n" + SignatureError) << C.What;  // no line end after it
    EXPECT_EQ(R.Out, "") << C.What;
    EXPECT_TRUE(Created().empty()) << C.What;
  }
}

// A file cut inside the stored self-extractor (a download that stopped)
// cannot run it: the unpacker sees the file end before the stored program
// does and says so, at a page's edge, behind it, and a byte before the end.
TEST_F(SelfExtractorTest, AFileCutInsideTheStoredProgramSaysSo) {
  if (!KEVASFX_PACKED)
    GTEST_SKIP() << "the stored self-extractor is not packed: no unpacker checks";
  const long Stored = static_cast<long>(fs::file_size(KEVASFX_PATH));
  Bytes Whole = kevatest::ReadFile(MakeExe(kevatest::Compress(B("whole"), "w.txt")));
  for (long Cut : {2048L, 4096L, 4097L, Stored / 2 + 1, Stored - 1}) {
    SCOPED_TRACE(Cut);
    ASSERT_LT(Cut, Stored);
    kevatest::WriteFile(Dir + "/cut.exe", Bytes(Whole.begin(), Whole.begin() + Cut));
    chmod((Dir + "/cut.exe").c_str(), 0755);
    for (const char* Option : {"-y", "-l"}) {
      Outcome R = Run(Dir + "/cut.exe", KeylessRun({Option}));
      EXPECT_EQ(R.Status, 1) << Option;
      EXPECT_EQ(R.Err, CutShort) << Option;
      EXPECT_EQ(R.Out, "") << Option;
      EXPECT_TRUE(Created().empty()) << Option;
    }
  }
}

TEST_F(SelfExtractorTest, HeaderCutInsideItselfIsReportedIncomplete) {
  struct Case {
    const char* What;
    Bytes Keva;
    const char* Name;  // recorded ("" for standard output); never created
  } Cases[] = {
      {"cut inside the size", B(std::string("KV\x1a\x00\x00", 5)), ""},
      {"cut inside the name",
       B(std::string("KV\x1a\x00\x00\x00\x05\x05"
                     "ab",
                     10)),
       "ab"},
      {"cut before MinLen",
       B(std::string("KV\x1a\x00\x00\x00\x00\x02"
                     "ab",
                     10)),
       "ab"},
  };
  for (const Case& C : Cases) {
    Outcome R = Run(MakeExe(C.Keva));
    EXPECT_EQ(R.Status, 1) << C.What;
    EXPECT_NE(R.Err.find(Incomplete + "\r\n"), std::string::npos) << C.What << R.Err;
    EXPECT_EQ(R.Err.find("done !"), std::string::npos) << C.What;
    EXPECT_TRUE(Created().empty()) << C.What;
  }
}

TEST_F(SelfExtractorTest, EmptyNameSendsTheBytesToStandardOutput) {
  Bytes Data = kevatest::SampleData(20000, 2);
  std::string Exe = MakeExe(kevatest::Compress(Data, ""));
  Outcome R = Run(Exe);
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_TRUE(B(R.Out) == Data);
  EXPECT_NE(R.Err.find("Decompressing " + Exe + " to   \r\n"), std::string::npos);
  EXPECT_TRUE(Created().empty());
}

// What is shown is what is made: the screen and the listing give the name as
// the file is created, cut at a character 0 and to 79 characters.
TEST_F(SelfExtractorTest, RecordedNamesAreCutAtNulAnd79CharactersAndShownMasked) {
  struct Case {
    std::string Recorded, Created, Shown;
  } Cases[] = {
      {std::string(255, 'n'), std::string(79, 'n'), std::string(79, 'n')},
      {std::string("ok\0rest", 7), "ok", "ok"},
      {"\x1b[31mred\x07", "\x1b[31mred\x07", "?[31mred?"},
      {"\x9b"
       "2J.txt",
       "\x9b"
       "2J.txt",
       "?2J.txt"},
      {"report\xe2\x80\xaetxt.exe", "report\xe2\x80\xaetxt.exe", "report?txt.exe"},
      {std::string(78, 'u') + "\xc3\xa9", std::string(78, 'u') + "\xc3",
       std::string(78, 'u') + "?"},
  };
  Bytes Data = B("named");
  for (const Case& C : Cases) {
    std::string Exe = MakeExe(kevatest::Compress(Data, C.Recorded));
    RunOptions List;
    List.Args = {"-l"};
    Outcome L = Run(Exe, List);
    EXPECT_EQ(L.Status, 0) << C.Shown;
    EXPECT_NE(L.Out.find("Name: " + C.Shown + "\r\n"), std::string::npos) << L.Out;
    Outcome R = Run(Exe);
    EXPECT_EQ(R.Status, 0) << C.Shown;
    EXPECT_NE(R.Err.find("Decompressing " + Exe + " to " + C.Shown + "  \r\n"), std::string::npos)
        << C.Shown;
    EXPECT_EQ(R.Err.find('\x1b'), std::string::npos);
    EXPECT_EQ(R.Err.find("\xe2\x80\xae"), std::string::npos);
    ASSERT_TRUE(Exists(C.Created)) << C.Shown;
    EXPECT_TRUE(Contents(C.Created) == Data);
    fs::remove(Dir + "/" + C.Created);
  }
}

TEST_F(SelfExtractorTest, UnsafeNamesAreRefusedBeforeAnythingIsCreated) {
  fs::create_directories(Dir + "/sub");
  const std::string Names[] = {Parent + "/absolute",
                               "\\abs",
                               "C:drive.txt",
                               "..",
                               "../up.txt",
                               "sub/../../up.txt",
                               "sub/..",
                               "..\\up.txt",
                               "sub\\..\\..\\up.txt"};
  for (const std::string& Name : Names) {
    Outcome R = Run(MakeExe(kevatest::Compress(B("evil"), Name)));
    EXPECT_EQ(R.Status, 1) << Name;
    EXPECT_NE(R.Err.find("\r\n\r\n" + Unsafe + Name + "\r\n"), std::string::npos) << R.Err;
    EXPECT_EQ(R.Err.find("Decompressing"), std::string::npos) << Name;
    EXPECT_EQ(Created(), std::vector<std::string>{"sub"}) << Name;
    EXPECT_TRUE(fs::is_empty(Dir + "/sub"));
    // Nothing beside the test's folder, where "absolute" and "up.txt" would go.
    EXPECT_EQ(std::distance(fs::directory_iterator(Parent), fs::directory_iterator()), 1) << Name;
  }
}

TEST_F(SelfExtractorTest, RelativeNamesWithDirectoriesAreAllowed) {
  fs::create_directories(Dir + "/sub/deeper");
  Outcome R = Run(MakeExe(kevatest::Compress(B("deep"), "sub/deeper/./x..y")));
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_TRUE(Contents("sub/deeper/x..y") == B("deep"));
}

TEST_F(SelfExtractorTest, ExistingFileIsReplacedAndALinkIsNotFollowed) {
  Bytes Data = B("new contents");
  kevatest::WriteFile(Dir + "/old.txt", B(std::string(5000, 'o')));
  Outcome R = Run(MakeExe(kevatest::Compress(Data, "old.txt")));
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_TRUE(Contents("old.txt") == Data);

  std::string Target = Dir + "/../" + fs::path(Dir).filename().string() + "_target";
  kevatest::WriteFile(Target, B("keep me"));
  fs::create_symlink(Target, Dir + "/link.txt");
  R = Run(MakeExe(kevatest::Compress(Data, "link.txt")));
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_FALSE(fs::is_symlink(Dir + "/link.txt"));
  EXPECT_TRUE(Contents("link.txt") == Data);
  EXPECT_TRUE(kevatest::ReadFile(Target) == B("keep me"));
  fs::remove(Target);
}

TEST_F(SelfExtractorTest, OutputInAMissingDirectoryIsRunTimeError3) {
  Outcome R = Run(MakeExe(kevatest::Compress(B("x"), "nodir/x.txt")));
  EXPECT_EQ(R.Status, 3);
  EXPECT_EQ(R.Out.rfind("Runtime error 003 at ", 0), 0u) << R.Out;
  EXPECT_EQ(R.Err.find("Decompressing"), std::string::npos);  // nothing about the header shown
  EXPECT_TRUE(Created().empty());
}

// Each failing ending leaves the recorded name as it was: a file that stood
// there keeps its bytes, a missing one stays missing, and no temporary file
// is left beside it.
class FailedEndingTest : public SelfExtractorTest {
 protected:
  // Runs Exe twice: with nothing at Name, then with an old file there.
  void ExpectNameUntouched(const std::string& Exe, const std::string& Name, int Status,
                           const std::string& Message, const RunOptions& O = {}) {
    for (bool Existing : {false, true}) {
      SCOPED_TRACE(Existing ? "an old file at the name" : "nothing at the name");
      if (Existing) kevatest::WriteFile(Dir + "/" + Name, B("old bytes"));
      Outcome R = Run(Exe, O);
      EXPECT_EQ(R.Status, Status) << R.Err;
      EXPECT_NE((R.Out + R.Err).find(Message), std::string::npos) << R.Out << R.Err;
      EXPECT_EQ(R.Err.find("done !"), std::string::npos);
      if (Existing)
        EXPECT_TRUE(Contents(Name) == B("old bytes"));
      else
        EXPECT_FALSE(Exists(Name));
      std::string Folder = fs::path(Dir + "/" + Name).parent_path();
      for (const auto& E : fs::directory_iterator(Folder))
        EXPECT_NE(E.path().filename().string().rfind(".keva", 0), 0u) << E.path();
      fs::remove(Dir + "/" + Name);
    }
  }
};

// A file size limit: the write that would pass it fails with EFBIG.
TEST_F(FailedEndingTest, FileSizeLimitIsRunTimeError101) {
  RunOptions O;
  O.FileLimit = 100000;
  ExpectNameUntouched(MakeExe(kevatest::Compress(kevatest::SampleData(300000, 5), "full.dat")),
                      "full.dat", 101, "Runtime error 101 at ", O);
}

// A small tmpfs that fills up: ENOSPC. Needs the right to mount (root).
TEST_F(FailedEndingTest, FullDeviceIsRunTimeError101) {
  std::string Mount = Dir + "/small";
  fs::create_directories(Mount);
  if (system(("mount -t tmpfs -o size=64k tmpfs " + Mount + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  ExpectNameUntouched(
      MakeExe(kevatest::Compress(kevatest::SampleData(300000, 5), "small/full.dat")),
      "small/full.dat", 101, "Runtime error 101 at ");
  system(("umount " + Mount).c_str());
}

TEST_F(FailedEndingTest, DataThatEndsEarlyOrIsDamaged) {
  struct Case {
    const char* What;
    Bytes Stream;
    uint32_t OrigSize;
    std::string Message;
  } Cases[] = {
      {"cut inside a back-reference", StreamBuilder().Literals("abc").CutReference(0, 2).Stream(),
       10, Incomplete},
      {"stream shorter than OrigSize", StreamBuilder().Literals("abcdefghij").Stream(), 11,
       Incomplete},
      {"reference above the window", StreamBuilder().Literals("ab").Reference(0, 6).Stream(), 10,
       Damaged},
      {"size from 2 GiB on, data short", StreamBuilder().Literals("abc").Stream(), 0x80000000u,
       Incomplete},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // The finish as always (the line cleared), then the error instead of "done !".
    ExpectNameUntouched(MakeExe(kevatest::KevaFile(C.OrigSize, "part.dat", 2, C.Stream)),
                        "part.dat", 1, "\r\n" + C.Message + "\r\n");
  }
}

// Files that keva writes end in an integrity record: damage anywhere, header
// included, is caught before the rebuilt file takes the recorded name.
class IntegrityRecordTest : public SelfExtractorTest {
 protected:
  void SetUp() override {
    SelfExtractorTest::SetUp();
    if (!fs::exists(KEVA_PATH)) GTEST_SKIP() << "no compressor built";
  }

  // keva's file for Original, recorded as Name; Options go to keva first.
  Bytes Keva(const Bytes& Original, const std::string& Name, const std::string& Options = "") {
    kevatest::WriteFile(Dir + "/.original", Original);
    std::string Cmd = std::string(KEVA_PATH) + " -q -c " + Options + " -N '" + Name + "' " + Dir +
                      "/.original > " + Dir + "/.made.kv";
    EXPECT_EQ(system(Cmd.c_str()), 0) << Cmd;
    Bytes Made = kevatest::ReadFile(Dir + "/.made.kv");
    fs::remove(Dir + "/.original");
    fs::remove(Dir + "/.made.kv");
    return Made;
  }
};

TEST_F(IntegrityRecordTest, EverySingleBitFlipFailsWithTheNameUntouched) {
  const Bytes Data = kevatest::SampleData(120000, 17);
  const Bytes Good = Keva(Data, "flip.dat");
  const int Header = 9 + 8, End = static_cast<int>(Good.size()), Stream = End - RecordBytes;
  ASSERT_GT(Stream, Header + 100);
  struct Case {
    const char* What;
    int Offset;
    uint8_t Bit;
    std::string Message;  // empty: the decode may fail before the check does
  } Cases[] = {
      {"size, low byte", 6, 0x20, ""},
      {"size, top byte", 3, 0x01, Incomplete},
      {"name", 9, 0x01, CheckFailed},
      {"MinLen", Header - 1, 0x01, ""},
      {"early stream", Header + 10, 0x08, ""},
      {"middle stream", (Header + Stream) / 2, 0x40, ""},
      {"late stream", Stream - 5, 0x02, ""},
      {"record magic", Stream, 0x01, CheckFailed},
      {"record data check", Stream + 13, 0x10, CheckFailed},
      {"record mode", Stream + 30, 0x01, CheckFailed},
      {"last byte", End - 1, 0x80, CheckFailed},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Bytes Damaged = Good;
    Damaged[C.Offset] ^= C.Bit;
    std::string Exe = MakeExe(Damaged);
    kevatest::WriteFile(Dir + "/flip.dat", B("old bytes"));
    for (const char* Option : {"-y", "-t"}) {
      SCOPED_TRACE(Option);
      RunOptions O;
      O.Args = {Option};
      Outcome R = Run(Exe, O);
      EXPECT_EQ(R.Status, 1) << R.Err;
      EXPECT_EQ(R.Err.find("done !"), std::string::npos) << R.Err;
      const std::string& Expected = C.Message.empty() ? "Error: The keva data " : C.Message;
      // On a line of its own: after the greeting, or first on the screen
      // (-t's other lines go to standard output).
      EXPECT_TRUE(R.Err.find("\r\n" + Expected) != std::string::npos || R.Err.starts_with(Expected))
          << R.Err;
      // The old file keeps its bytes, and nothing else was made, under the
      // recorded name or the damaged one, temporary or not.
      EXPECT_TRUE(Contents("flip.dat") == B("old bytes"));
      EXPECT_EQ(Created(), std::vector<std::string>{"flip.dat"});
    }
  }
}

TEST_F(IntegrityRecordTest, TheOriginalsModeAndTimeComeBackButNoSetUserId) {
  std::string Original = Dir + "/.tool";
  kevatest::WriteFile(Original, B("#!/bin/sh\necho made\n"));
  const time_t Time = 1577923200;  // 2020-01-02 00:00:00 UTC
  struct timespec Times[2] = {{Time, 0}, {Time, 0}};
  mode_t Mask = umask(0);
  umask(Mask);
  struct Case {
    mode_t Recorded, Expected;
  } Cases[] = {
      {0755, 0755 & ~Mask},
      {04755, 0755 & ~Mask},  // never set-user-ID, set-group-ID or sticky
      {0640, 0640 & ~Mask},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Recorded);
    ASSERT_EQ(chmod(Original.c_str(), C.Recorded), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, Original.c_str(), Times, 0), 0);
    std::string Cmd =
        std::string(KEVA_PATH) + " -q -c -N tool " + Original + " > " + Dir + "/.tool.kv";
    ASSERT_EQ(system(Cmd.c_str()), 0);
    Outcome R = Run(MakeExe(kevatest::ReadFile(Dir + "/.tool.kv")), KeylessRun({"-y"}));
    EXPECT_EQ(R.Status, 0) << R.Err;
    struct stat St = {};
    ASSERT_EQ(stat((Dir + "/tool").c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, C.Expected);
    EXPECT_EQ(St.st_mtime, Time);
    fs::remove(Dir + "/tool");
    fs::remove(Dir + "/.tool.kv");
  }
}

// The umask is the run's own: the recorded mode, or 0666 without a record,
// and the folder that -d makes (0777) come less the umask the program runs
// under, whatever it is.
TEST_F(IntegrityRecordTest, TheModesAreLessTheUmaskOfTheRun) {
  const Bytes Data = B("#!/bin/sh\necho made\n");
  struct File {
    const char* What;
    Bytes Keva;
    mode_t Mode;  // before the umask
  } Files[] = {
      {"recorded 0777", kevatest::KevaWithRecord(Dir, Data, "tool", "", 0777), 0777},
      {"without a record", Keva(Data, "tool", "--no-record"), 0666},
  };
  for (const File& F : Files) {
    std::string Exe = MakeExe(F.Keva);
    for (mode_t Mask : {022, 077, 005}) {
      SCOPED_TRACE(testing::Message() << F.What << ", umask " << std::oct << Mask);
      RunOptions O;
      O.Args = {"-y", "-d", "into"};
      O.Umask = static_cast<int>(Mask);
      Outcome R = Run(Exe, O);
      EXPECT_EQ(R.Status, 0) << R.Err;
      struct stat St = {};
      ASSERT_EQ(stat((Dir + "/into/tool").c_str(), &St), 0);
      EXPECT_EQ(St.st_mode & 07777, F.Mode & ~Mask);
      ASSERT_EQ(stat((Dir + "/into").c_str(), &St), 0);
      EXPECT_EQ(St.st_mode & 07777, 0777 & ~Mask);
      fs::remove_all(Dir + "/into");
    }
  }
}

// A file without a record extracts as before, unchecked: also when its last
// bytes are some other file's record, and with a record that the damaged
// file's own record check would refuse for it.
TEST_F(IntegrityRecordTest, FilesWithoutARecordExtractUnchecked) {
  const Bytes Data = kevatest::SampleData(40000, 9);
  const Bytes Plain = Keva(Data, "plain.dat", "--no-record");
  const Bytes Other = Keva(kevatest::SampleData(7000, 4), "other.dat");
  Bytes Copied = Plain;
  Copied.insert(Copied.end(), Other.end() - RecordBytes, Other.end());
  struct Case {
    const char* What;
    Bytes Keva;
    const char* Listed;
  } Cases[] = {
      {"keva --no-record", Plain, "Integrity record: no\r\n"},
      {"another file's record behind it", Copied, "Integrity record: no\r\n"},
      {"the test encoder's file", kevatest::Compress(Data, "plain.dat"),
       "Integrity record: no\r\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    std::string Exe = MakeExe(C.Keva);
    Outcome R = Run(Exe, KeylessRun({"-y"}));
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_TRUE(Contents("plain.dat") == Data);
    fs::remove(Dir + "/plain.dat");
    Outcome L = Run(Exe, KeylessRun({"-l"}));
    EXPECT_NE(L.Out.find(C.Listed), std::string::npos) << L.Out;
  }
  Outcome L = Run(MakeExe(Other), KeylessRun({"-l"}));
  EXPECT_NE(L.Out.find("Integrity record: yes\r\n"), std::string::npos) << L.Out;
}

// The options that read without extracting, and -d, over the kinds of file
// a user meets: with a record, without one, damaged, with an unsafe name.
TEST_F(IntegrityRecordTest, ListTestAndFolderOnATableOfFiles) {
  const Bytes Data = kevatest::SampleData(25000, 31);
  Bytes Damaged = Keva(Data, "kind.dat");
  Damaged[Damaged.size() / 2] ^= 0x10;
  // keva records no unsafe name: one written as "xx/kind.dat", then made "../kind.dat".
  Bytes Unsafe = Keva(Data, "xx/kind.dat", "--no-record");
  Unsafe[8] = Unsafe[9] = '.';
  // Bytes between the stream and a record that stands whole for the file's
  // tail: its two StreamEnds made to say the record's place, its own CRC
  // made anew. The decode then ends before where the record says it does.
  Bytes Inserted = Keva(Data, "kind.dat");
  Inserted.insert(Inserted.end() - RecordBytes, {'x', 'y', 'z'});
  uint8_t* Record = &Inserted[Inserted.size() - RecordBytes];
  auto Put = [&](int At, uint32_t V) {
    for (int I = 0; I < 4; ++I) Record[At + I] = static_cast<uint8_t>(V >> (24 - 8 * I));
  };
  Put(8, static_cast<uint32_t>(Inserted.size() - RecordBytes));
  Put(40, static_cast<uint32_t>(Inserted.size() - RecordBytes));
  Put(44, format::Crc32c(0, Record, 44));
  struct File {
    const char* What;
    Bytes Keva;
    const char* Listed;  // the listing's last line
    int Tested;          // -t's status
    int Extracted;       // -y -d into's status
  } Files[] = {
      {"with a record", Keva(Data, "kind.dat"), "Integrity record: yes", 0, 0},
      {"without a record", Keva(Data, "kind.dat", "--no-record"), "Integrity record: no", 0, 0},
      {"damaged", Damaged, "Integrity record: yes", 1, 1},
      {"unsafe name", Unsafe, "Integrity record: no", 0, 1},
      {"bytes between the stream and the record", Inserted, "Integrity record: yes", 1, 1},
  };
  for (const File& F : Files) {
    SCOPED_TRACE(F.What);
    std::string Exe = MakeExe(F.Keva);
    Outcome L = Run(Exe, KeylessRun({"-l"}));
    EXPECT_EQ(L.Status, 0);
    EXPECT_NE(L.Out.find(std::string(F.Listed) + "\r\n"), std::string::npos) << L.Out;
    Outcome T = Run(Exe, KeylessRun({"-t"}));
    EXPECT_EQ(T.Status, F.Tested) << T.Err;
    EXPECT_EQ(T.Out.find("done !") != std::string::npos, F.Tested == 0) << T.Out;
    Outcome D = Run(Exe, KeylessRun({"-y", "-d", "into"}));
    EXPECT_EQ(D.Status, F.Extracted) << D.Err;
    if (F.Extracted == 0) {
      EXPECT_TRUE(Contents("into/kind.dat") == Data);
    } else {
      EXPECT_FALSE(Exists("into/kind.dat"));
      EXPECT_FALSE(Exists("kind.dat"));  // the unsafe name reaches no further either
    }
    EXPECT_FALSE(fs::exists(Parent + "/kind.dat"));
    fs::remove_all(Dir + "/into");
    EXPECT_TRUE(Created().empty());
  }
}

// With no name the bytes have gone to standard output before the check can
// fail: the message says the output is wrong, and the status says so too.
TEST_F(IntegrityRecordTest, ADamagedStreamToStandardOutputIsReported) {
  Bytes Damaged = Keva(kevatest::SampleData(30000, 6), "");
  Damaged[Damaged.size() - 20] ^= 0x04;  // within the record's own CRC
  Outcome R = Run(MakeExe(Damaged), KeylessRun({"-y"}));
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Err.find("Error: The keva data is damaged (check failed), the output is wrong !\r\n"),
            std::string::npos)
      << R.Err;
}

TEST_F(SelfExtractorTest, OrigSize0MakesAnEmptyFileAndShows0Left) {
  Outcome R = Run(MakeExe(kevatest::KevaFile(0, "empty.dat", 2, {0x00, 'z'})));
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Err.find("\r\n0 %  left to decompress.  \r\ndone !\r\n"), std::string::npos) << R.Err;
  EXPECT_TRUE(Exists("empty.dat") && Contents("empty.dat").empty());
}

TEST_F(SelfExtractorTest, KeyboardBreakEndsWithStatus255) {
  // At the prompt: the key read waits on a pipe that stays open; the break
  // comes once the prompt is out.
  std::string Small = MakeExe(kevatest::Compress(B("x"), "never.txt"));
  std::string ErrPath = Dir + "/.stderr";
  RunOptions AtPrompt;
  AtPrompt.HoldStdinOpen = true;
  auto PromptShown = [&] {
    return fs::exists(ErrPath) && S(kevatest::ReadFile(ErrPath)).find(Prompt) != std::string::npos;
  };
  AtPrompt.During = [&](pid_t Pid) {
    for (int I = 0; I < 10000 && !PromptShown(); ++I) usleep(1000);
    kill(Pid, SIGINT);
  };
  Outcome R = Run(Small, AtPrompt);
  EXPECT_EQ(R.Status, 255);
  EXPECT_EQ(R.Err, Greeting() + "^C\r\n");
  EXPECT_TRUE(Created().empty());

  // During the decode, while a write blocks: the bytes go to standard output
  // (an empty recorded name), a pipe that this test stops reading.
  Bytes Data = kevatest::SampleData(4 << 20, 9);
  std::string Large = MakeExe(kevatest::Compress(Data, ""), "large.exe");
  size_t Received = 0;
  int Pipe = -1;
  RunOptions Decoding;
  Decoding.StdoutPipe = &Pipe;
  Decoding.During = [&](pid_t Pid) {
    char Buf[4096];
    ssize_t N;
    while (Received < 65536 && (N = read(Pipe, Buf, sizeof Buf)) > 0) Received += N;
    usleep(100000);  // the program now waits in a write to the full pipe
    kill(Pid, SIGINT);
    while ((N = read(Pipe, Buf, sizeof Buf)) > 0) Received += N;
  };
  R = Run(Large, Decoding);
  EXPECT_EQ(R.Status, 255);
  EXPECT_NE(R.Err.find("^C\r\n"), std::string::npos);
  EXPECT_EQ(R.Err.find("done !"), std::string::npos);
  EXPECT_LT(Received, Data.size());
}

// A link at the name is replaced, never written through; a FIFO is replaced
// too (the program never waits on it); a folder at the name stays and fails
// the run; a folder of the name that is a symbolic link is refused before
// anything is created, wherever it leads.
TEST_F(SelfExtractorTest, WhatStandsAtTheNameIsNeverWrittenThrough) {
  Bytes Data = B("new contents");
  std::string Outside = Dir + "_outside";
  fs::create_directories(Outside);
  kevatest::WriteFile(Dir + "/other", B("other name's bytes"));
  fs::create_hard_link(Dir + "/other", Dir + "/hard");
  ASSERT_EQ(mkfifo((Dir + "/fifo").c_str(), 0600), 0);
  fs::create_directories(Dir + "/folder");
  fs::create_directory_symlink(Outside, Dir + "/linked");
  fs::create_directories(Dir + "/sub");
  fs::create_directory_symlink(Outside, Dir + "/sub/deeper");
  struct Case {
    std::string Name;
    int Status;
    std::string Message;  // in the messages or on standard output
  } Cases[] = {
      {"hard", 0, "done !"},
      {"fifo", 0, "done !"},
      {"folder", 5, "Runtime error 005 at "},
      {"linked/x.txt", 1, "\r\n" + LinkFolder + "linked/x.txt\r\n"},
      {"sub/deeper/x.txt", 1, "\r\n" + LinkFolder + "sub/deeper/x.txt\r\n"},
  };
  for (const Case& C : Cases) {
    Outcome R = Run(MakeExe(kevatest::Compress(Data, C.Name)));
    EXPECT_EQ(R.Status, C.Status) << C.Name << R.Err;
    EXPECT_NE((R.Out + R.Err).find(C.Message), std::string::npos) << C.Name << R.Out << R.Err;
    if (C.Status == 0) {
      bool File = fs::is_regular_file(fs::symlink_status(Dir + "/" + C.Name));
      EXPECT_TRUE(File) << C.Name;
      // Only a file is read: a FIFO left at the name would hold the read.
      if (File) {
        EXPECT_TRUE(Contents(C.Name) == Data) << C.Name;
      }
    } else {
      EXPECT_EQ(R.Err.find("Decompressing"), std::string::npos) << C.Name;
    }
  }
  EXPECT_TRUE(Contents("other") == B("other name's bytes"));
  EXPECT_TRUE(fs::is_directory(Dir + "/folder") && fs::is_empty(Dir + "/folder"));
  EXPECT_TRUE(fs::is_empty(Outside));
  fs::remove_all(Outside);
}

// Two runs that make one name at once leave one whole result, never a mix.
TEST_F(SelfExtractorTest, TwoRunsOnOneNameLeaveOneWholeResult) {
  Bytes First = kevatest::SampleData(8 << 20, 31), Second = kevatest::Noise(8 << 20, 32);
  std::string A = MakeExe(kevatest::Compress(First, "same.dat"), "a.exe");
  std::string BExe = MakeExe(kevatest::Compress(Second, "same.dat"), "b.exe");
  RunOptions O;
  int Other = -1;
  O.During = [&](pid_t) {
    Other = system(("cd " + Dir + " && setsid sh -c 'echo | ./b.exe' >/dev/null 2>&1").c_str());
  };
  Outcome R = Run(A, O);
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(Other, 0);
  Bytes Result = Contents("same.dat");
  EXPECT_TRUE(Result == First || Result == Second) << Result.size() << " bytes, a mix";
  EXPECT_EQ(Created(), std::vector<std::string>{"same.dat"});
}

// The KEVA data is read, and the rebuilt file written, in blocks of 500
// bytes, and both show from outside, however large the system calls
// beneath them. The header is taken from the first block, so the bytes
// missing from a header cut short read as 0: a header of 264 bytes cut
// after 58 ends its name at the 50th character, where the bytes run out
// (blocks shorter than the header would hand out bytes of the block before
// instead). And a
// keyboard break loses the bytes that wait for a whole block: what it leaves
// is a multiple of 500 bytes. The original goes to standard output (an
// empty name), a pipe that the test reads.
TEST_F(SelfExtractorTest, KevaDataIsReadAndTheFileWrittenIn500ByteBlocks) {
  Bytes Cut = kevatest::Header(0x53535353, std::string(255, 'n'), 2);  // the size reads "SSSS"
  Cut.resize(58);
  Outcome R = Run(MakeExe(Cut));
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Err.find(" to " + std::string(50, 'n') + "  \r\n"), std::string::npos) << R.Err;
  EXPECT_NE(R.Err.find(Incomplete), std::string::npos) << R.Err;
  EXPECT_FALSE(Exists(std::string(50, 'n')));  // a file that ends early never takes the name

  Bytes Data = kevatest::SampleData(8 << 20, 13);
  std::string Exe = MakeExe(kevatest::Compress(Data, ""));
  for (size_t After : {size_t{65536}, size_t{1} << 20}) {
    // Standard output is a pipe: the break goes once After bytes have come
    // through, and the test reads on only when it has sent it, so the
    // program, held by the full pipe, cannot have ended before it.
    Bytes Kept;
    int Pipe = -1;
    RunOptions O;
    O.StdoutPipe = &Pipe;
    O.During = [&](pid_t Pid) {
      uint8_t Buf[4096];
      ssize_t N;
      bool Sent = false;
      while ((N = read(Pipe, Buf, sizeof Buf)) > 0) {
        Kept.insert(Kept.end(), Buf, Buf + N);
        if (!Sent && Kept.size() >= After) Sent = kill(Pid, SIGINT) == 0;
      }
    };
    R = Run(Exe, O);
    EXPECT_EQ(R.Status, 255) << After;
    ASSERT_LT(Kept.size(), Data.size());
    EXPECT_EQ(Kept.size() % 500, 0u) << Kept.size();
    EXPECT_TRUE(std::equal(Kept.begin(), Kept.end(), Data.begin()));
  }
}

}  // namespace
