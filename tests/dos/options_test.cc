// The DOS self-extractor's options, its integrity record check and its
// run-time errors said in words, in DOSBox. The Linux self-extractor on the
// same KEVA data, on an 80x25 terminal (tests/harness/), is the reference:
// each DOS run must end with its status, show its screen (its platform's
// name and its own path aside) and leave the same files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "keva/tests/test_util.h"
#include "tests/dos/dosbox.h"
#include "tests/harness/term.h"
#include "tests/kevastream.h"
#include "tests/recordfiles.h"

namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;

constexpr char Sfx[] = "SFX.EXE";
const std::string CheckFailed =
    "Error: The keva data is damaged (check failed), nothing extracted !";

std::string Str(const Bytes& B) {
  return std::string(B.begin(), B.end());
}

std::string Upper(std::string S) {
  for (char& C : S) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

void Replace(std::string& S, const std::string& From, const std::string& To) {
  for (size_t At = S.find(From); At != std::string::npos; At = S.find(From, At + To.size()))
    S.replace(At, From.size(), To);
}

// The files under Dir as paths from it, in upper case as DOS names them,
// each with its bytes; folders end in '/'.
std::vector<std::pair<std::string, std::string>> Tree(const std::string& Dir) {
  std::vector<std::pair<std::string, std::string>> T;
  for (const auto& E : fs::recursive_directory_iterator(Dir)) {
    std::string Name = Upper(fs::relative(E.path(), Dir).string());
    if (Name == Sfx) continue;
    if (E.is_directory())
      T.emplace_back(Name + "/", "");
    else
      T.emplace_back(Name, dosbox::ReadFile(E.path().string()));
  }
  std::sort(T.begin(), T.end());
  return T;
}

struct Outcome {
  int Status = -1;
  std::string Screen;  ///< trimmed rows, as dosbox::Result::Text gives them
  std::string Output;  ///< standard output
  std::vector<std::pair<std::string, std::string>> Files;
};

// One case's starting folder: filled by Prepare, on DOS's drive and in the
// Linux run's folder alike.
using Preparation = void (*)(const std::string& Dir);

void Nothing(const std::string&) {}

// The DOS run: SFX.EXE on a new drive, Args (DOS's spelling), a key typed
// when Key says so.
Outcome OnDos(const Bytes& Keva, const std::vector<std::string>& Args, bool Key,
              Preparation Prepare) {
  std::string C = dosbox::NewDrive();
  dosbox::WriteFile(C + "/" + Sfx, dosbox::ReadFile(KEVA_DOS_OUT "/KEVASFX.EXE") + Str(Keva));
  Prepare(C);
  std::vector<std::string> Command = {Sfx};
  Command.insert(Command.end(), Args.begin(), Args.end());
  dosbox::Result R = dosbox::Run({.Command = Command,
                                  .Keys = Key ? "1E61" : "",
                                  .Drive = C,
                                  .Timeout = std::chrono::seconds(30)});
  EXPECT_FALSE(R.TimedOut) << R;
  return {R.ExitCode, R.Text(), R.Output, Tree(C)};
}

// The Linux run of the same: t.exe in a folder of its own, Args with '/'
// for '\', the key typed once the prompt shows. Its screen is given as DOS
// would show it: DOS's name on the banner, C:\SFX.EXE for its path.
Outcome OnLinux(const Bytes& Keva, std::vector<std::string> Args, bool Key, Preparation Prepare) {
  keva::test::TempDir Dir;
  std::string Exe = Dir.path() + "/t.exe";
  Bytes Made = kevatest::ReadFile(KEVASFX_PATH);
  Made.insert(Made.end(), Keva.begin(), Keva.end());
  kevatest::WriteFile(Exe, Made);
  chmod(Exe.c_str(), 0755);
  Prepare(Dir.path());
  for (std::string& A : Args) std::replace(A.begin(), A.end(), '\\', '/');
  term::Options T;
  T.Argv = {Exe};
  T.Argv.insert(T.Argv.end(), Args.begin(), Args.end());
  T.Dir = Dir.path();
  term::Session S(T);
  if (Key && S.WaitFor("Press any key")) S.Type("a");
  Outcome O;
  O.Status = S.Wait(term::Millis(30000)).Code;
  O.Screen = S.Text();
  Replace(O.Screen, "for Linux terminals", "for DOS");
  Replace(O.Screen, Exe, "C:\\SFX.EXE");
  O.Output = S.Stdout();
  Replace(O.Output, "for Linux terminals", "for DOS");
  Replace(O.Output, Exe, "C:\\SFX.EXE");
  fs::remove(Exe);
  O.Files = Tree(Dir.path());
  return O;
}

// Runs both; they must end alike. Gives the DOS run.
Outcome OnBoth(const Bytes& Keva, const std::vector<std::string>& Args, bool Key,
               Preparation Prepare = Nothing) {
  Outcome D = OnDos(Keva, Args, Key, Prepare), L = OnLinux(Keva, Args, Key, Prepare);
  EXPECT_EQ(D.Status, L.Status);
  EXPECT_EQ(D.Screen, L.Screen);
  EXPECT_EQ(D.Output, L.Output);
  EXPECT_EQ(D.Files, L.Files);
  return D;
}

// keva's file for Original, recorded as Name, with its integrity record
// unless Options say otherwise (tests/recordfiles.h).
Bytes Keva(const Bytes& Original, const std::string& Name, const std::string& Options = "",
           mode_t Mode = 0644, time_t Time = 1577923200) {
  keva::test::TempDir Dir;
  return kevatest::KevaWithRecord(Dir.path(), Original, Name, Options, Mode, Time);
}

void MadeFolder(const std::string& Dir) {
  fs::create_directory(Dir + "/MADE");
}

// Each option, alone and together, ends as on Linux, on the same streams:
// -h, -V and a wrong option before anything else; -l and -t with nothing
// written (the tested bytes go to NUL, which makes no file of that name)
// and no key read; -d with its folder made if missing.
TEST(DosOptions, EachOptionDoesWhatItDoesOnLinux) {
  const Bytes Data = kevatest::SampleData(30000, 3);
  const Bytes File = Keva(Data, "same.txt");
  struct Case {
    std::vector<std::string> Args;
    bool Key;
    int Status;
    const char* Made;  // the file that stands afterwards, or null
  } Cases[] = {
      {{"-h"}, false, 0, nullptr},
      {{"--help"}, false, 0, nullptr},
      {{"-V"}, false, 0, nullptr},
      {{"--version"}, false, 0, nullptr},
      {{"-k"}, false, 2, nullptr},
      {{"-yk"}, false, 2, nullptr},
      {{"-d"}, false, 2, nullptr},
      {{"-l", "-t"}, false, 2, nullptr},
      {{"-l"}, false, 0, nullptr},
      {{"-t"}, false, 0, nullptr},
      {{"-y"}, false, 0, "SAME.TXT"},
      {{"-q"}, false, 0, "SAME.TXT"},
      {{"-yqd", "NEW"}, false, 0, "NEW/SAME.TXT"},
      {{"-y", "-q", "-d", "NEW"}, false, 0, "NEW/SAME.TXT"},
      {{"-y", "-d", "MADE\\HERE"}, false, 0, "MADE/HERE/SAME.TXT"},
      {{"-y", "-d", "TOP/DEEPER/LAST"}, false, 0, "TOP/DEEPER/LAST/SAME.TXT"},  // as mkdir -p
      {{"-l", "-d", "NOT"}, false, 0, nullptr},  // nothing listed or tested is made
      {{"-t", "-y", "-d", "NOT"}, false, 0, nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Args[0] + (C.Args.size() > 1 ? " " + C.Args.back() : ""));
    Outcome R = OnBoth(File, C.Args, C.Key, MadeFolder);
    EXPECT_EQ(R.Status, C.Status) << R.Screen;
    std::vector<std::string> Names;
    for (const auto& [Name, Bytes] : R.Files) {
      Names.push_back(Name);
      if (C.Made && Name == C.Made) {
        EXPECT_TRUE(Bytes == Str(Data));
      }
    }
    EXPECT_TRUE(std::find(Names.begin(), Names.end(), "MADE/") != Names.end());
    EXPECT_EQ(std::count_if(Names.begin(), Names.end(),
                            [](const std::string& N) { return N.back() != '/'; }),
              C.Made ? 1 : 0);
    if (C.Made) {
      EXPECT_NE(std::find(Names.begin(), Names.end(), C.Made), Names.end());
    }
  }
}

void OldFlip(const std::string& Dir) {
  dosbox::WriteFile(Dir + "/FLIP.DAT", "old bytes");
}

// A single bit flipped in a file with a record, in the name, the middle of
// the stream, the record's data check, its mode and its last byte.
// Extracted or tested, each run ends as on Linux, with status 1 and the old
// file at the recorded name as it was; nothing else is made. Where the
// decode itself holds, the check's own line says why.
TEST(DosRecord, ADamagedFileFailsAndLeavesTheNameAsItWas) {
  const Bytes Good = Keva(kevatest::SampleData(40000, 17), "flip.dat");
  for (const auto& [Offset, Bit, Decodes] : kevatest::RecordFlips(static_cast<int>(Good.size()))) {
    Bytes Damaged = Good;
    Damaged[Offset] ^= Bit;
    for (const char* Option : {"-yo", "-t"}) {  // -o: the old file is replaced without a question
      SCOPED_TRACE(std::to_string(Offset) + " " + Option);
      Outcome R = OnBoth(Damaged, {Option}, false, OldFlip);
      EXPECT_EQ(R.Status, 1) << R.Screen;
      if (Decodes) {
        // On a line of its own: -t's other lines go to standard output.
        EXPECT_TRUE(R.Screen.ends_with("\n" + CheckFailed) || R.Screen == CheckFailed) << R.Screen;
      }
      EXPECT_EQ(R.Files,
                (std::vector<std::pair<std::string, std::string>>{{"FLIP.DAT", "old bytes"}}));
    }
  }
}

// The damage campaign's sample (tests/recordfiles.h): each case ends, on DOS
// as on Linux, with status 1 and the old file as it was, or with the
// original rebuilt exactly.
TEST(DosRecord, TheCampaignsSampleFailsOrRebuildsExactly) {
  const Bytes Original = kevatest::SampleData(3000, 23);
  const std::string Rebuilt(Original.begin(), Original.end());
  for (const auto& [What, Damaged] : kevatest::DamageSample(Keva(Original, "FLIP.DAT"))) {
    SCOPED_TRACE(What);
    Outcome R = OnBoth(Damaged, {"-y", "-o"}, false, OldFlip);  // the old file replaced unasked
    EXPECT_TRUE(R.Status == 0 || R.Status == 1) << R.Screen;
    EXPECT_EQ(R.Files, (std::vector<std::pair<std::string, std::string>>{
                           {"FLIP.DAT", R.Status == 0 ? Rebuilt : "old bytes"}}));
  }
}

// A good record gives the rebuilt file the recorded modification time, set
// on its handle before the close (2020-01-02 00:00:00: DOS's time 0000h,
// date 5022h), and the read-only attribute where the owner's write bit is
// clear. DOSBox keeps neither on its host files, so RUNEXIT notes the calls
// that ask DOS for them. A file without a record gets neither.
TEST(DosRecord, AGoodRecordGivesTheTimeAndTheReadOnlyMark) {
  const time_t Time = 1577923200;
  const Bytes Data = kevatest::SampleData(20000, 8);
  const std::string Timed = "5701 0000 5022", ReadOnly = "4301 0001";
  struct Case {
    mode_t Mode;
    const char* Options;
    std::vector<std::string> Calls;
  } Cases[] = {
      {0644, "", {Timed}},           {0755, "", {Timed}},       {0444, "", {Timed, ReadOnly}},
      {0400, "", {Timed, ReadOnly}}, {0444, "--no-record", {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Mode) + " " + C.Options);
    std::string Drive = dosbox::NewDrive();
    dosbox::WriteFile(Drive + "/" + Sfx, dosbox::ReadFile(KEVA_DOS_OUT "/KEVASFX.EXE") +
                                             Str(Keva(Data, "kept.dat", C.Options, C.Mode, Time)));
    dosbox::Result R = dosbox::Run({.Command = {Sfx, "-y"}, .Drive = Drive});
    EXPECT_EQ(R.ExitCode, 0) << R;
    EXPECT_TRUE(dosbox::ReadFile(Drive + "/KEPT.DAT") == Str(Data));
    EXPECT_EQ(R.StampCalls, C.Calls);
  }
}

void Folders(const std::string& Dir) {
  fs::create_directory(Dir + "/FOLDER");
  dosbox::WriteFile(Dir + "/AFILE", "a file");
}

// Each run-time error DOS gives the self-extractor: on standard output the
// message with its code, then on the screen the line that says in words
// what failed, for which file, as on Linux; the name and the folders stay
// as they were. (A full disk DOSBox does not report as DOS would: the file
// layer's own tests take that path.)
TEST(DosRunTimeErrors, AreSaidInWordsAsOnLinux) {
  struct Case {
    std::string Name;
    std::vector<std::string> Args;
    int Status;
    std::string Words;
  } Cases[] = {
      {"NODIR\\X.TXT", {}, 3, "create NODIR\\X.TXT: path not found (is a folder missing?)"},
      {"FOLDER", {}, 5, "create FOLDER: it is a folder"},
      {"X.TXT",
       {"-d", "AFILE\\B"},
       3,
       "enter the folder AFILE\\B: path not found (is a folder missing?)"},
      {"X.TXT",
       {"-d", "AFILE"},
       3,
       "enter the folder AFILE: path not found (is a folder missing?)"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Words);
    std::vector<std::string> Args = C.Args;
    Args.insert(Args.begin(), "-y");
    Outcome R =
        OnDos(kevatest::Compress(kevatest::SampleData(100, 9), C.Name), Args, false, Folders);
    EXPECT_EQ(R.Status, C.Status);
    char Code[4];
    std::snprintf(Code, sizeof Code, "%03d", C.Status);
    EXPECT_EQ(R.Output.rfind(std::string("Runtime error ") + Code + " at ", 0), 0u) << R.Output;
    EXPECT_TRUE(R.Screen.ends_with("\nSFX.EXE: cannot " + C.Words)) << R.Screen;
    EXPECT_EQ(R.Files, (std::vector<std::pair<std::string, std::string>>{{"AFILE", "a file"},
                                                                         {"FOLDER/", ""}}));
  }
}

// DOS keeps one current folder per drive for every program: after -d the
// shell's is put back, however the run ends (done, damaged data, a run-time
// error inside the folder).
TEST(DosOptions, TheCurrentFolderIsPutBackOnEveryEnding) {
  const Bytes Good = Keva(kevatest::SampleData(3000, 5), "same.txt");
  Bytes Damaged = Good;
  Damaged[Damaged.size() / 2] ^= 0x10;
  struct Case {
    const char* What;
    Bytes Keva;
    int Status;
  } Cases[] = {
      {"done", Good, 0},
      {"damaged", Damaged, 1},
      {"a run-time error", kevatest::Compress(kevatest::SampleData(100, 9), "NODIR\\X.TXT"), 3},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    std::string Drive = dosbox::NewDrive();
    dosbox::WriteFile(Drive + "/" + Sfx,
                      dosbox::ReadFile(KEVA_DOS_OUT "/KEVASFX.EXE") + Str(C.Keva));
    dosbox::Result R = dosbox::Run({.Command = {Sfx, "-y", "-d", "SUB"}, .Drive = Drive});
    EXPECT_EQ(R.ExitCode, C.Status) << R;
    EXPECT_TRUE(fs::is_directory(Drive + "/SUB"));
    EXPECT_EQ(R.Folder, "\\") << R;
  }
}

}  // namespace
