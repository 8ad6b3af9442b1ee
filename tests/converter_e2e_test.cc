// The converter as a user runs it: on a terminal (libvterm), in a fresh
// directory. Each test checks what the screen shows, the exit status,
// standard output and the files, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/term.h"

namespace {

namespace fs = std::filesystem;

const std::string Banner =
    "KEVAEXE version 1.02 for Linux terminals, by the KEVAEXE developers\n"
    "This program converts KEVA compressed files to Selfextracting EXE files.\n"
    "\n";
const std::string Usage =
    Banner +
    "Usage KEVAEXE <infile (KEVA file)>   <outfile (EXE file)>\n"
    "\n"
    "Example : KEVAEXE  hej.kv  hej.exe    (converts hej.kv to hej.exe(=SFX file) )";
const std::string NotFound = Banner + "ERROR !\n\nCould not locate that file !";
const std::string Refused =
    Banner + "ERROR !\n\nThe output file would overwrite the input file or KEVAEXE itself !";

std::string Converting(const std::string& In, const std::string& Out) {
  return Banner + "Converting [" + In + "] to [" + Out + "]";
}

std::string ReadWhole(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

// Bytes that show a misplaced block at once: no two 2048-byte blocks alike.
// They begin with the KEVA signature, as the converter only converts KEVA
// files (it looks no further).
std::string Pattern(size_t Size) {
  std::string S(Size, 0);
  for (size_t I = 0; I < Size; ++I) S[I] = static_cast<char>((I * 131 + I / 2048) % 251);
  return std::string("KV\x1a", Size < 3 ? Size : 3) + S.substr(Size < 3 ? Size : 3);
}

class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Tmpl[] = "/tmp/converter_test_XXXXXX";
    ASSERT_TRUE(mkdtemp(Tmpl));
    Dir = Tmpl;
    Stub = ReadWhole(KEVASFX_PATH);
    ASSERT_FALSE(Stub.empty());
  }
  void TearDown() override {
    std::system(("chattr -R -i " + Dir.string() + " 2>/dev/null; rm -rf " + Dir.string()).c_str());
  }

  // Runs Program with Args in Dir on a terminal of Cols columns, to its end;
  // the terminal must be as it was.
  term::Status Run(std::vector<std::string> Args, int Cols = 80,
                   std::string Program = KEVAEXE_PATH) {
    Args.insert(Args.begin(), Program);
    T = std::make_unique<term::Session>(term::Options{.Argv = Args, .Dir = Dir, .Cols = Cols});
    term::Status S = T->Wait();
    EXPECT_EQ(T->Modes(), T->StartModes()) << "terminal settings not restored";
    return S;
  }

  std::vector<std::string> Listing() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir)) Names.push_back(E.path().filename());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  fs::path Dir;
  std::string Stub;  // the stored self-extractor
  std::unique_ptr<term::Session> T;
};

// With no arguments the usage is what was asked for (status 0); with one or
// three the converter was called wrongly (status 2).
TEST_F(ConverterTest, WrongArgumentCountsShowTheUsageAndOpenNothing) {
  WriteWhole(Dir / "a.kv", "KV\x1a");
  const std::vector<std::vector<std::string>> Cases = {{}, {"a.kv"}, {"a.kv", "b.exe", "c"}};
  for (const auto& Args : Cases) {
    EXPECT_EQ(Run(Args), term::Exited(Args.empty() ? 0 : 2)) << Args.size() << " arguments";
    EXPECT_EQ(T->Text(), Usage);
    EXPECT_EQ(T->Stdout(), "");
    EXPECT_EQ(Listing(), std::vector<std::string>{"a.kv"});
  }
}

TEST_F(ConverterTest, WritesTheStoredSelfExtractorFollowedByTheKevaFile) {
  // The signature alone, whole blocks of the copy loop and a tail.
  for (size_t Size : {3, 2048, 4096, 5000}) {
    std::string Keva = Pattern(Size);
    WriteWhole(Dir / "in.kv", Keva);
    EXPECT_EQ(Run({"in.kv", "out.exe"}), term::Exited(0)) << Size;
    EXPECT_EQ(T->Text(), Converting("in.kv", "out.exe") + "\nDone !");
    EXPECT_EQ(T->Stdout(), "");
    EXPECT_TRUE(ReadWhole(Dir / "out.exe") == Stub + Keva)
        << "output of a " << Size << "-byte file";
    EXPECT_EQ(ReadWhole(Dir / "in.kv"), Keva);
  }
}

TEST_F(ConverterTest, TheOutputIsExecutableAsTheUmaskAllows) {
  WriteWhole(Dir / "in.kv", "KV\x1a");
  // 002 tells "0777 less the umask" from a fixed 0755.
  for (auto [Mask, Mode] : {std::pair{"022", 0755}, {"077", 0700}, {"002", 0775}}) {
    T = std::make_unique<term::Session>(term::Options{
        .Argv = term::Shell(std::string("umask ") + Mask + "; exec " KEVAEXE_PATH " in.kv out.exe"),
        .Dir = Dir});
    ASSERT_EQ(T->Wait(), term::Exited(0));
    EXPECT_EQ(fs::status(Dir / "out.exe").permissions(), static_cast<fs::perms>(Mode)) << Mask;
    fs::remove(Dir / "out.exe");
  }
}

TEST_F(ConverterTest, AnExistingOutputIsReplaced) {
  WriteWhole(Dir / "in.kv", "KV\x1a short");
  WriteWhole(Dir / "out.exe", Pattern(100000));
  EXPECT_EQ(Run({"in.kv", "out.exe"}), term::Exited(0));
  EXPECT_TRUE(ReadWhole(Dir / "out.exe") == Stub + "KV\x1a short");
}

// A file that does not begin with the KEVA signature (an empty one too) would
// make a self-extracting file that can only fail: it is refused, nothing made.
TEST_F(ConverterTest, AnInputThatIsNoKevaFileIsRefused) {
  const std::string NotKeva = Banner + "ERROR !\n\nThat file is not a KEVA file !";
  for (const std::string& Bytes : {std::string(), std::string("KV"), std::string("KV\x1b and more"),
                                   std::string("PK\x03\x04")}) {
    WriteWhole(Dir / "in.kv", Bytes);
    EXPECT_EQ(Run({"in.kv", "out.exe"}), term::Exited(1)) << Bytes;
    EXPECT_EQ(T->Text(), NotKeva);
    EXPECT_EQ(Listing(), std::vector<std::string>{"in.kv"}) << Bytes;
  }
}

// An input that is not there is not found; one that is there but does not
// open (a folder) is a run-time error that says why.
TEST_F(ConverterTest, AnInputThatCannotBeOpenedIsNotFound) {
  fs::create_directory(Dir / "folder");
  for (const std::string In : {"absent.kv", "nodir/absent.kv"}) {
    EXPECT_EQ(Run({In, "out.exe"}), term::Exited(1)) << In;
    EXPECT_EQ(T->Text(), NotFound);
    EXPECT_EQ(T->Stdout(), "");
    EXPECT_FALSE(fs::exists(Dir / "out.exe")) << In;
  }
  EXPECT_EQ(Run({"folder", "out.exe"}), term::Exited(5));
  EXPECT_EQ(T->Text(), Banner + "kevaexe: cannot open folder: it is a folder");
  EXPECT_EQ(T->Stdout().rfind("Runtime error 005 at ", 0), 0u) << T->Stdout();
  // No free handle (ulimit -n 3, the standard streams taken): the file is
  // there, and the message says what is true. (The address sanitizer's
  // run-time cannot start with so few.)
#if defined(__SANITIZE_ADDRESS__)
  return;
#endif
  std::ofstream(Dir / "in.kv") << "KV\x1a";
  T = std::make_unique<term::Session>(term::Options{
      .Argv = term::Shell("ulimit -n 3; exec " KEVAEXE_PATH " in.kv out.exe"), .Dir = Dir});
  EXPECT_EQ(T->Wait(), term::Exited(4));
  EXPECT_EQ(T->Stdout().rfind("Runtime error 004 at ", 0), 0u) << T->Stdout();
  EXPECT_FALSE(fs::exists(Dir / "out.exe"));
}

// The input is only read: a file that cannot be opened for writing, a pipe,
// a named pipe and a process substitution all convert.
TEST_F(ConverterTest, AnInputThatCanOnlyBeReadIsConverted) {
  std::string Keva = Pattern(70000);
  WriteWhole(Dir / "in.kv", Keva);
  WriteWhole(Dir / "locked.kv", Keva);
  fs::permissions(Dir / "locked.kv", static_cast<fs::perms>(0444));
  // Root opens files whatever their permission bits; an immutable file still
  // refuses to open for writing.
  if (geteuid() == 0 &&
      std::system(("chattr +i " + (Dir / "locked.kv").string() + " 2>/dev/null").c_str()) != 0)
    ADD_FAILURE() << "chattr +i is not available here: the read-only input is not read-only";
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
  const std::vector<std::string> Scripts = {
      "exec " KEVAEXE_PATH " locked.kv out.exe",
      "cat in.kv | " KEVAEXE_PATH " /dev/stdin out.exe",
      "cat in.kv >fifo & exec " KEVAEXE_PATH " fifo out.exe",
      "exec " KEVAEXE_PATH " <(cat in.kv) out.exe",
  };
  for (const std::string& Script : Scripts) {
    T = std::make_unique<term::Session>(term::Options{.Argv = {"bash", "-c", Script}, .Dir = Dir});
    EXPECT_EQ(T->Wait(), term::Exited(0)) << Script << T->Dump();
    EXPECT_TRUE(ReadWhole(Dir / "out.exe") == Stub + Keva) << Script;
    fs::remove(Dir / "out.exe");
  }
}

// A device or a folder at the output's name is never written to; a file
// size limit is a full disk. Each leaves what stood at the name as it was.
TEST_F(ConverterTest, AnOutputThatCannotBeWrittenIsARunTimeError) {
  WriteWhole(Dir / "in.kv", Pattern(5000));
  WriteWhole(Dir / "old.exe", "old contents");
  fs::create_directory(Dir / "folder");
  struct Case {
    std::string Out;
    int Code;
    std::string Limit;  // ulimit -f, in blocks of 512 bytes
    std::string Words;  // the line that says the run-time error in words
  } Cases[] = {{"nodir/out.exe", 3, "",
                "cannot create nodir/out.exe: path not found (is a folder missing?)"},
               // a device the user names is written directly, never replaced
               {"/dev/full", 101, "", "cannot write /dev/full: disk full"},
               {"folder", 5, "", "cannot create folder: it is a folder"},
               {"old.exe", 101, "8", "cannot write old.exe: disk full"}};
  for (const Case& C : Cases) {
    std::string Limit = C.Limit.empty() ? "" : "ulimit -f " + C.Limit + "; ";
    T = std::make_unique<term::Session>(term::Options{
        .Argv = term::Shell(Limit + "exec " KEVAEXE_PATH " in.kv " + C.Out), .Dir = Dir});
    EXPECT_EQ(T->Wait(), term::Exited(C.Code)) << C.Out;
    EXPECT_EQ(T->Modes(), T->StartModes());
    EXPECT_EQ(T->Text(), Converting("in.kv", C.Out) + "\nkevaexe: " + C.Words);  // no "Done !"
    const std::string& Out = T->Stdout();
    ASSERT_EQ(Out.size(), 33u) << Out;
    char Code[4];
    std::snprintf(Code, sizeof Code, "%03d", C.Code);
    EXPECT_EQ(Out.substr(0, 21), std::string("Runtime error ") + Code + " at ");
    EXPECT_EQ(Out[25], ':');
    EXPECT_EQ(Out.substr(30), ".\r\n");
  }
  EXPECT_EQ(ReadWhole(Dir / "old.exe"), "old contents");
  EXPECT_TRUE(fs::is_directory(Dir / "folder"));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"folder", "in.kv", "old.exe"}));
}

// An input that never ends, or a named pipe that never delivers, stopped by
// Ctrl-C or SIGTERM: nothing new stays, and an existing output keeps its bytes.
TEST_F(ConverterTest, AnInterruptedConversionLeavesTheOutputAsItWas) {
  WriteWhole(Dir / "old.exe", "old contents");
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string Script;
    int Sig;
  } Cases[] = {{"(printf 'KV\\032'; cat /dev/zero) | " KEVAEXE_PATH " /dev/stdin old.exe", SIGINT},
               {"(printf 'KV\\032'; exec cat /dev/zero) | exec " KEVAEXE_PATH " /dev/stdin old.exe",
                SIGTERM},
               {"(printf 'KV\\032'; sleep 5) >fifo & exec " KEVAEXE_PATH " fifo old.exe", SIGINT}};
  for (const auto& [Script, Sig] : Cases) {
    T = std::make_unique<term::Session>(term::Options{.Argv = {"bash", "-c", Script}, .Dir = Dir});
    ASSERT_TRUE(T->WaitFor("Converting ["));
    usleep(100000);  // well into the copy
    if (Sig == SIGINT)
      T->Type("\x03");
    else
      T->Signal(Sig);
    EXPECT_EQ(T->Wait(), Sig == SIGINT ? term::Exited(255) : term::KilledBy(Sig));
    EXPECT_EQ(T->Modes(), T->StartModes());
    EXPECT_EQ(ReadWhole(Dir / "old.exe"), "old contents");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"fifo", "old.exe"}));
  }
}

// The OUTFILE the user names is the user's: a symbolic link there has its
// target replaced and stays a link (a relative one from its own folder, and
// through a chain of links); a device or a FIFO is written directly and
// stays what it is.
TEST_F(ConverterTest, AnOutputThatIsALinkOrADeviceIsWrittenWhereItLeads) {
  WriteWhole(Dir / "in.kv", Pattern(5000));
  fs::create_directory(Dir / "sub");
  WriteWhole(Dir / "sub" / "real.exe", "old");
  fs::create_symlink("real.exe", Dir / "sub" / "near");
  fs::create_symlink("sub/near", Dir / "far");
  ASSERT_EQ(Run({"in.kv", "far"}), term::Exited(0));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Dir / "far")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Dir / "sub" / "near")));
  const std::string Made = ReadWhole(Dir / "sub" / "real.exe");
  EXPECT_TRUE(Made.size() > 5000 && Made.ends_with(Pattern(5000))) << Made.size();
  // A FIFO, read while kevaexe writes it; /dev/null, which stays a device.
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
  std::string Read;
  std::thread Reader([&] { Read = ReadWhole(Dir / "fifo"); });
  EXPECT_EQ(Run({"in.kv", "fifo"}), term::Exited(0));
  Reader.join();
  EXPECT_EQ(Read, Made);
  EXPECT_EQ(fs::symlink_status(Dir / "fifo").type(), fs::file_type::fifo);
  EXPECT_EQ(Run({"in.kv", "/dev/null"}), term::Exited(0));
  EXPECT_EQ(fs::symlink_status("/dev/null").type(), fs::file_type::character);
}

TEST_F(ConverterTest, AnOutputThatIsTheInputUnderAnotherNameIsRefused) {
  std::string Keva = Pattern(3000);
  WriteWhole(Dir / "in.kv", Keva);
  fs::create_hard_link(Dir / "in.kv", Dir / "hard.kv");
  fs::create_symlink("in.kv", Dir / "soft.kv");
  for (const char* Out : {"in.kv", "./in.kv", "hard.kv", "soft.kv"}) {
    EXPECT_EQ(Run({"in.kv", Out}), term::Exited(1)) << Out;
    EXPECT_EQ(T->Text(), Refused);
    EXPECT_EQ(ReadWhole(Dir / "in.kv"), Keva) << Out;
  }
}

TEST_F(ConverterTest, AnOutputThatIsTheConverterItselfIsRefused) {
  // A copy of the converter, so that a failure cannot harm the build.
  fs::copy_file(KEVAEXE_PATH, Dir / "kevaexe");
  fs::create_symlink("kevaexe", Dir / "link");
  WriteWhole(Dir / "in.kv", "KV\x1a");
  std::string Before = ReadWhole(Dir / "kevaexe");
  for (const char* Out : {"kevaexe", "link"}) {
    EXPECT_EQ(Run({"in.kv", Out}, 80, (Dir / "kevaexe").string()), term::Exited(1)) << Out;
    EXPECT_EQ(T->Text(), Refused);
    EXPECT_TRUE(ReadWhole(Dir / "kevaexe") == Before) << Out;
  }
}

// The file layer keeps 79 characters of a name, so a longer one would name
// another file; an empty one would mean the terminal. Both are refused before
// anything is created.
TEST_F(ConverterTest, NamesThatTheFileLayerCannotTakeAreRefused) {
  WriteWhole(Dir / "in.kv", "KV\x1a");
  std::string Name79(79, 'o');
  WriteWhole(Dir / Name79, "keep me");
  const std::string Long = Banner + "ERROR !\n\nA file name is longer than 79 characters !";
  const std::string Empty = Banner + "ERROR !\n\nA file name is empty !";
  struct Case {
    std::vector<std::string> Args;
    const std::string& Text;
  } Cases[] = {{{"in.kv", Name79 + "x"}, Long},
               {{"in.kv/" + Name79, "out.exe"}, Long},
               {{"", "out.exe"}, Empty},
               {{"in.kv", ""}, Empty}};
  for (const Case& C : Cases) {
    EXPECT_EQ(Run(C.Args, 200), term::Exited(1)) << C.Args[1];
    EXPECT_EQ(T->Text(), C.Text);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"in.kv", Name79}));
  }
  EXPECT_EQ(ReadWhole(Dir / Name79), "keep me");
  EXPECT_EQ(Run({"in.kv", Name79}, 200), term::Exited(0));  // 79 characters fit
  EXPECT_TRUE(ReadWhole(Dir / Name79) == Stub + "KV\x1a");
}

TEST_F(ConverterTest, ArgumentsAreTheWordsTheShellPassed) {
  WriteWhole(Dir / "my file.kv", "KV\x1a");
  EXPECT_EQ(Run({"my file.kv", "my sfx"}), term::Exited(0));
  EXPECT_EQ(T->Text(), Converting("my file.kv", "my sfx") + "\nDone !");
  EXPECT_TRUE(ReadWhole(Dir / "my sfx") == Stub + "KV\x1a");
}

// Names on the converting line are masked as the self-extractor masks them:
// control characters and broken UTF-8 as '?', text in UTF-8 as it is.
TEST_F(ConverterTest, NamesOnTheScreenAreMasked) {
  WriteWhole(Dir / "in.kv", "KV\x1a");
  struct Case {
    std::string Out, Shown;
  } Cases[] = {{"привет.exe", "привет.exe"},
               {"\x1b[2Jx.exe", "?[2Jx.exe"},
               {"\x9b"
                "2J.exe",
                "?2J.exe"}};
  for (const Case& C : Cases) {
    EXPECT_EQ(Run({"in.kv", C.Out}), term::Exited(0)) << C.Shown;
    EXPECT_EQ(T->Text(), Converting("in.kv", C.Shown) + "\nDone !");
    EXPECT_TRUE(ReadWhole(Dir / C.Out) == Stub + "KV\x1a");
  }
}

TEST_F(ConverterTest, AConverterWithoutItsStoredSelfExtractorWritesTheKevaFileAlone) {
  std::string Whole = ReadWhole(KEVAEXE_PATH);
  WriteWhole(Dir / "bare", Whole.substr(0, Whole.size() - Stub.size()));
  fs::permissions(Dir / "bare", static_cast<fs::perms>(0755));
  WriteWhole(Dir / "in.kv", Pattern(2500));
  EXPECT_EQ(Run({"in.kv", "out.exe"}, 80, (Dir / "bare").string()), term::Exited(0));
  EXPECT_EQ(T->Text(), Converting("in.kv", "out.exe") + "\nDone !");
  EXPECT_TRUE(ReadWhole(Dir / "out.exe") == Pattern(2500));
}

TEST_F(ConverterTest, WithoutATerminalTheMessagesGoToStandardErrorWithCrLf) {
  WriteWhole(Dir / "in.kv", "KV\x1a");
  T = std::make_unique<term::Session>(term::Options{
      .Argv = {KEVAEXE_PATH, "in.kv", "out.exe"}, .Dir = Dir, .Stdin = "", .NoTty = true});
  EXPECT_EQ(T->Wait(), term::Exited(0));
  EXPECT_EQ(T->Stderr(),
            "KEVAEXE version 1.02 for Linux terminals, by the KEVAEXE developers\r\n"
            "This program converts KEVA compressed files to Selfextracting EXE files.\r\n"
            "\r\n"
            "Converting [in.kv] to [out.exe]\r\n"
            "Done !\r\n");
  EXPECT_EQ(T->Stdout(), "");
  EXPECT_TRUE(ReadWhole(Dir / "out.exe") == Stub + "KV\x1a");
}

}  // namespace
