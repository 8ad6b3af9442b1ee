// The Windows self-extractor's options, its integrity record check and its
// run-time errors said in words, under Wine without a terminal: each run is
// checked for itself and, where a Linux folder can show the same, against
// the Linux self-extractor on the same KEVA data, which gives the same
// statuses, messages and files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/folderfiles.h"
#include "tests/kevastream.h"
#include "tests/windows/sfx_runs.h"

namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;

using namespace wine;

const std::string CheckFailed =
    "Error: The keva data is damaged (check failed), nothing extracted !";

class WineSfxOptionsTest : public SfxRuns {
 protected:
  void SetUp() override {
    SfxRuns::SetUp();
    LinuxDir = Parent + "/linux";
    fs::create_directory(LinuxDir);
  }

  // Runs Keva with O through both self-extractors, the Linux one in a
  // folder of its own that starts as the test's folder does; the two must
  // end alike. Gives the Windows run.
  Outcome RunBoth(const Bytes& Keva, const std::string& Name, const RunOptions& O) {
    fs::remove_all(LinuxDir);
    fs::copy(Dir, LinuxDir, fs::copy_options::recursive);
    RunOptions OnLinux = O;
    OnLinux.Folder = LinuxDir;
    Outcome L = Run(KEVASFX_PATH, Keva, Name, OnLinux);
    Outcome W = RunWindows(Keva, Name, O);
    EXPECT_EQ(W.Status, L.Status);
    EXPECT_EQ(W.Err, AsOnWindows(L.Err, ExePath()));
    EXPECT_EQ(WithoutPlace(W.Out), WithoutPlace(AsOnWindows(L.Out, ExePath())));
    EXPECT_EQ(W.Names, L.Names);
    EXPECT_TRUE(W.Made == L.Made) << W.Made.size() << " bytes made, Linux " << L.Made.size();
    return W;
  }

  std::string LinuxDir;
};

// Each option, alone and together, ends as on Linux (whose own tests check
// the texts), on the same streams: -h, -V and a wrong option before anything
// else; -l and -t with nothing written (the tested bytes go to NUL, which
// makes no file of that name) and no key read; -d with its folder made if
// missing; -n keeping a file that is there. Each leaves only the file it
// made and the folder that was there.
TEST_F(WineSfxOptionsTest, EachOptionDoesWhatItDoesOnLinux) {
  const Bytes Data = kevatest::SampleData(30000, 3);
  const Bytes Keva = this->Keva(Data, "same.txt");
  // -d's folder is taken whole, past the 79 characters of a file name.
  const std::string Long = std::string(100, 'a') + "/target_folder_the_user_asked_for";
  const std::string InLong = Long + "/same.txt";
  struct Case {
    std::vector<std::string> Args;
    const char* Keys;
    int Status;
    const char* Made;  // the file that stands afterwards, or null
  } Cases[] = {
      {{"-h"}, "x", 0, nullptr},
      {{"--help"}, "x", 0, nullptr},
      {{"-V"}, "x", 0, nullptr},
      {{"--version"}, "x", 0, nullptr},
      {{"-k"}, "x", 2, nullptr},
      {{"-yk"}, "x", 2, nullptr},
      {{"--frob"}, "x", 2, nullptr},
      {{"-d"}, "x", 2, nullptr},
      {{"-l", "-t"}, "x", 2, nullptr},
      {{"-on"}, "x", 2, nullptr},
      {{"-l"}, "", 0, nullptr},
      {{"--list"}, "", 0, nullptr},
      {{"-t"}, "", 0, nullptr},
      {{"-tq"}, "", 0, nullptr},
      {{"-y"}, "", 0, "same.txt"},
      {{"-q"}, "", 0, "same.txt"},
      {{"-yq"}, "", 0, "same.txt"},
      {{"-yqd", "new"}, "", 0, "new/same.txt"},
      {{"--yes", "--quiet", "--directory", "new"}, "", 0, "new/same.txt"},
      {{"-y", "-q", "-d", "new"}, "", 0, "new/same.txt"},
      {{"-y", "-d", "made/here"}, "", 0, "made/here/same.txt"},
      {{"-y", "-d", Long}, "", 0, InLong.c_str()},
      {{"-y", "-d", "top/deeper/last"}, "", 0, "top/deeper/last/same.txt"},  // as mkdir -p
      {{"-y", "-d", ""}, "", 2, nullptr},
      {{"-l", "-d", "not"}, "", 0, nullptr},  // nothing listed or tested is made
      {{"-t", "-y", "-d", "not"}, "", 0, nullptr},
  };
  fs::create_directory(Dir + "/made");
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Args[0] + (C.Args.size() > 1 ? " ..." : ""));
    Outcome R = RunBoth(Keva, "same.txt", {C.Keys, "", C.Args});
    EXPECT_EQ(R.Status, C.Status) << R.Err;
    std::vector<std::string> Names = {"made"};
    if (C.Made) {
      EXPECT_TRUE(Contents(C.Made) == Data);
      std::string First = fs::path(C.Made).begin()->string();
      if (First != "made") Names.push_back(First);
    }
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(R.Names, Names);
    for (const auto& E : fs::directory_iterator(Dir)) fs::remove_all(E.path());
    fs::create_directory(Dir + "/made");
  }
}

// -l, -t and -d over the kinds of file a user meets: with a record, without
// one, damaged, with an unsafe name. Each run ends as the Linux one does
// (which its own tests check); the good files are rebuilt in the folder, and
// the unsafe name reaches no further than the test's folders.
TEST_F(WineSfxOptionsTest, ListTestAndFolderOnEveryKindOfFile) {
  const Bytes Data = kevatest::SampleData(25000, 31);
  const Bytes Good = Keva(Data, "kind.dat");
  Bytes Damaged = Good;
  Damaged[Damaged.size() / 2] ^= 0x10;
  // keva records no unsafe name: one written as "xx/kind.dat", then made "../kind.dat".
  Bytes Unsafe = Keva(Data, "xx/kind.dat", "--no-record");
  Unsafe[8] = Unsafe[9] = '.';
  const std::pair<const char*, Bytes> Kinds[] = {
      {"with a record", Good},
      {"without a record", Keva(Data, "kind.dat", "--no-record")},
      {"damaged", Damaged},
      {"unsafe name", Unsafe},
  };
  const RunOptions Runs[] = {{"", "", {"-l"}}, {"x", "", {"-t"}}, {"", "", {"-y", "-d", "into"}}};
  for (const auto& [What, Kind] : Kinds) {
    for (const RunOptions& O : Runs) {
      SCOPED_TRACE(std::string(What) + ", " + O.Args[0]);
      Outcome R = RunBoth(Kind, "into/kind.dat", O);
      bool Rebuilt = O.Args[0] == "-y" && (Kind == Good || What == std::string("without a record"));
      EXPECT_EQ(R.Status == 0 && R.Made == Data, Rebuilt) << R.Err;
      EXPECT_FALSE(fs::exists(Dir + "/kind.dat"));
      EXPECT_FALSE(fs::exists(Parent + "/kind.dat"));
      fs::remove_all(Dir + "/into");
    }
  }
}

// A single bit flipped in a file with a record, in the name, the middle of
// the stream, the record's data check, its mode and its last byte. Extracted
// or tested, each run ends as the Linux one does, with status 1 and the old
// file at the recorded name as it was; nothing else is made. Where the decode
// itself holds, the check's own line says why.
TEST_F(WineSfxOptionsTest, ADamagedFileFailsAndLeavesTheNameAsItWas) {
  const Bytes Good = Keva(kevatest::SampleData(120000, 17), "flip.dat");
  for (const auto& [Offset, Bit, Decodes] : kevatest::RecordFlips(static_cast<int>(Good.size()))) {
    Bytes Damaged = Good;
    Damaged[Offset] ^= Bit;
    kevatest::WriteFile(Dir + "/flip.dat", B("old bytes"));
    for (const char* Option : {"-y", "-t"}) {
      SCOPED_TRACE(std::to_string(Offset) + " " + Option);
      Outcome R = RunBoth(Damaged, "flip.dat", {"x", "", {Option}});
      EXPECT_EQ(R.Status, 1) << R.Err;
      if (Decodes) {
        // On a line of its own (-t's other lines go to standard output).
        EXPECT_TRUE(R.Err.ends_with("\r\n" + CheckFailed + "\r\n") || R.Err == CheckFailed + "\r\n")
            << R.Err;
      }
      EXPECT_TRUE(Contents("flip.dat") == B("old bytes"));
      EXPECT_EQ(R.Names, std::vector<std::string>{"flip.dat"});
    }
  }
}

// The damage campaign's sample (tests/recordfiles.h): each case ends, under
// Wine as on Linux, with status 1 and the old file as it was, or with the
// original rebuilt exactly.
TEST_F(WineSfxOptionsTest, TheCampaignsSampleFailsOrRebuildsExactly) {
  const Bytes Original = kevatest::SampleData(3000, 23);
  for (const auto& [What, Damaged] : kevatest::DamageSample(Keva(Original, "flip.dat"))) {
    SCOPED_TRACE(What);
    kevatest::WriteFile(Dir + "/flip.dat", B("old bytes"));
    Outcome R = RunBoth(Damaged, "flip.dat", {"x", "", {"-y"}});
    EXPECT_TRUE(R.Status == 0 || R.Status == 1) << R.Err;
    EXPECT_TRUE(Contents("flip.dat") == (R.Status == 0 ? Original : B("old bytes")));
    EXPECT_EQ(R.Names, std::vector<std::string>{"flip.dat"});
    if (What == "padding after the record") {
      EXPECT_NE(R.Err.find("\r\nWarning: bytes after the integrity record are ignored\r\ndone !"),
                std::string::npos)
          << R.Err;
    }
  }
}

// A good record gives the rebuilt file the recorded modification time, and
// the read-only attribute where the owner's write bit is clear (Wine shows
// it as a file without write bits). A file without a record gets neither.
TEST_F(WineSfxOptionsTest, AGoodRecordGivesTheTimeAndTheReadOnlyMark) {
  const time_t Time = 1577923200;  // 2020-01-02 00:00:00 UTC
  const Bytes Data = kevatest::SampleData(20000, 8);
  struct Case {
    mode_t Mode;
    const char* Options;
    bool ReadOnly, Timed;
  } Cases[] = {
      {0644, "", false, true}, {0755, "", false, true}, {0444, "", true, true},
      {0555, "", true, true},  {0400, "", true, true},  {0444, "--no-record", false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Mode) + " " + C.Options);
    Outcome R =
        RunWindows(Keva(Data, "kept.dat", C.Options, C.Mode, Time), "kept.dat", {"", "", {"-y"}});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_TRUE(R.Made == Data);
    struct stat St = {};
    ASSERT_EQ(stat((Dir + "/kept.dat").c_str(), &St), 0);
    EXPECT_EQ((St.st_mode & 0222) == 0, C.ReadOnly) << std::oct << St.st_mode;
    if (C.Timed) {
      EXPECT_EQ(St.st_mtime, Time);
    } else {
      EXPECT_GT(St.st_mtime, Time);  // made now
    }
    chmod((Dir + "/kept.dat").c_str(), 0644);
    fs::remove(Dir + "/kept.dat");
  }
}

// Each run-time error the Windows self-extractor meets: on standard output
// the message with its code, then on the screen the line that says in words
// what failed, for which file; the name and the folders stay as they were.
TEST_F(WineSfxOptionsTest, RunTimeErrorsAreSaidInWords) {
  fs::create_directory(Dir + "/folder");
  kevatest::WriteFile(Dir + "/locked", B("locked bytes"));
  chmod((Dir + "/locked").c_str(), 0444);
  kevatest::WriteFile(Dir + "/afile", B("a file"));
  struct Case {
    std::string Name;
    std::vector<std::string> Args;
    int Status;
    std::string Words;
    bool AsOnLinux;  // false: Linux lets root replace a read-only file
  } Cases[] = {
      {"nodir/x.txt", {}, 3, "create nodir/x.txt: path not found (is a folder missing?)", true},
      {"folder", {}, 5, "create folder: it is a folder", true},
      {"locked", {}, 5, "create locked: access denied (a read-only file or folder?)", false},
      {"x.txt",
       {"-d", "afile/below"},
       3,
       "enter the folder afile/below: path not found (is a folder missing?)",
       true},
      {"x.txt",
       {"-d", "afile"},
       3,
       "enter the folder afile: path not found (is a folder missing?)",
       true},
  };
  const std::vector<std::string> Kept = {"afile", "folder", "locked"};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Words);
    Bytes Keva = kevatest::Compress(B("new bytes"), C.Name);
    RunOptions O = {"x", "", C.Args};
    Outcome R = C.AsOnLinux ? RunBoth(Keva, C.Name, O) : RunWindows(Keva, C.Name, O);
    EXPECT_EQ(R.Status, C.Status);
    char Code[4];
    std::snprintf(Code, sizeof Code, "%03d", C.Status);
    EXPECT_EQ(R.Out.rfind(std::string("Runtime error ") + Code + " at ", 0), 0u) << R.Out;
    EXPECT_EQ(R.Err, Greeting() + "t.exe: cannot " + C.Words + "\r\n");
    EXPECT_EQ(R.Names, Kept);
  }
  EXPECT_TRUE(fs::is_empty(Dir + "/folder"));
  EXPECT_TRUE(Contents("locked") == B("locked bytes"));
  EXPECT_TRUE(Contents("afile") == B("a file"));
}

// A disk that fills up (a small tmpfs; needs the right to mount): the line
// in words follows the progress line, on a line of its own.
TEST_F(WineSfxOptionsTest, AFullDiskIsSaidInWords) {
  std::string Mount = Dir + "/small";
  fs::create_directories(Mount);
  if (std::system(("mount -t tmpfs -o size=64k tmpfs " + Mount + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  Outcome R = RunWindows(kevatest::Compress(kevatest::Noise(300000, 5), "full.dat"), "full.dat",
                         {"", Mount, {"-y"}});
  EXPECT_EQ(R.Status, 101);
  EXPECT_EQ(R.Out.rfind("Runtime error 101 at ", 0), 0u) << R.Out;
  EXPECT_TRUE(
      R.Err.ends_with("left to decompress.  \r\nt.exe: cannot write full.dat: disk full\r\n"))
      << R.Err;
  EXPECT_TRUE(R.Names.empty());
}

// A folder's KEVA file is refused before anything is made, with a message:
// this self-extractor builds no folders yet.
TEST_F(WineSfxOptionsTest, AFolderIsRefusedBeforeAnythingIsMade) {
  kevatest::Bytes Keva = kevatest::FolderKeva(
      Parent, kevatest::TarBuilder().Folder("d/").File("d/f", "1").End(), "d", "setup");
  for (const char* Option : {"-y", "-l", "-t"}) {
    RunOptions O;
    O.Args = {Option};
    Outcome R = RunWindows(Keva, "", O);
    EXPECT_EQ(R.Status, 1) << Option;
    EXPECT_NE(R.Err.find("Error: This self-extractor cannot extract folders, nothing extracted !"),
              std::string::npos)
        << Option << R.Err;
    EXPECT_TRUE(R.Names.empty()) << Option;
  }
}

}  // namespace
