// The DOS self-extractor (out/dos/KEVASFX.EXE) in DOSBox, as a user meets
// it: a self-extracting file on drive C:, a key typed, the screen, the exit
// code, standard output and the files afterwards.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "keva/tests/test_util.h"
#include "tests/dos/dosbox.h"
#include "tests/folderfiles.h"
#include "tests/kevastream.h"

namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;

constexpr char Sfx[] = "SFX.EXE";
constexpr char Old[] = "the old file";
const std::string Prompt = "Press any key to start extraction.. ESC to abort";
const std::string Greeting = "\nKeva Self-extracting file ! for DOS\n\n" + Prompt;

std::string Str(const Bytes& B) {
  return std::string(B.begin(), B.end());
}

// A drive with the self-extracting file for Keva as C:\SFX.EXE: the stored
// self-extractor and the KEVA bytes, as the converter makes it.
std::string DriveWith(const Bytes& Keva) {
  std::string C = dosbox::NewDrive();
  dosbox::WriteFile(C + "/" + Sfx, dosbox::ReadFile(KEVA_DOS_OUT "/KEVASFX.EXE") + Str(Keva));
  return C;
}

// With -o: the old file that most tests leave at the name is replaced
// without the question, which has a test of its own.
dosbox::Result RunSfx(const std::string& Drive, const std::string& Keys) {
  return dosbox::Run({.Command = {Sfx, "-o"}, .Keys = Keys, .Drive = Drive});
}

std::vector<std::string> Made(const std::string& Drive) {
  std::vector<std::string> Names = dosbox::FilesIn(Drive);
  std::erase(Names, Sfx);
  return Names;
}

TEST(DosSelfExtractor, AKeyRebuildsTheFileUnderTheProgressLine) {
  Bytes Data = kevatest::SampleData(5000, 1);  // the progress line is rewritten ten times
  std::string C = DriveWith(kevatest::Compress(Data, "sample.txt"));
  dosbox::WriteFile(C + "/SAMPLE.TXT", Old);
  dosbox::Result R = RunSfx(C, "1E61");
  ASSERT_EQ(R.ExitCode, 0) << R;
  // The progress line cleared at the finish leaves its row blank.
  EXPECT_EQ(R.Text(), Greeting + "\nDecompressing C:\\SFX.EXE to sample.txt\n\ndone !") << R;
  EXPECT_EQ(R.CursorX, 1);
  EXPECT_EQ(R.CursorY, 8);
  EXPECT_EQ(dosbox::ReadFile(C + "/SAMPLE.TXT"), Str(Data));
  EXPECT_EQ(Made(C), std::vector<std::string>{"SAMPLE.TXT"}) << "no temporary file is left";
  EXPECT_EQ(R.Output, "") << "nothing on standard output";
}

// A file at the recorded name: the self-extractor asks below the prompt; y
// replaces it, n keeps it (status 1), -n keeps it without a question.
TEST(DosSelfExtractor, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string Question = "sample.txt exists. Replace it? [y/N]";
  const std::string Kept = "Error: The file exists, nothing extracted: sample.txt";
  struct Case {
    std::vector<std::string> Command;
    const char* Keys;
    int Status;
    bool Replaced;
    std::string Row5;
    int KeptRow;  // where the message stands when the file is kept
  } Cases[] = {
      {{Sfx}, "1E61 =5 1579", 0, true, Question + " y", 0},
      {{Sfx}, "1E61 =5 316E", 1, false, Question + " n", 7},
      {{Sfx, "-n"}, "1E61", 1, false, "", 6},
  };
  for (const Case& K : Cases) {
    std::string C = DriveWith(kevatest::Compress(kevatest::SampleData(300, 2), "sample.txt"));
    dosbox::WriteFile(C + "/SAMPLE.TXT", Old);
    dosbox::Result R = dosbox::Run({.Command = K.Command, .Keys = K.Keys, .Drive = C});
    EXPECT_EQ(R.ExitCode, K.Status) << K.Keys << R;
    EXPECT_EQ(R.Row(5), K.Row5) << K.Keys << R;
    if (K.Replaced) {
      EXPECT_EQ(R.Row(6), "Decompressing C:\\SFX.EXE to sample.txt") << R;
    } else {
      EXPECT_EQ(R.Row(K.KeptRow), Kept) << R;
    }
    EXPECT_EQ(dosbox::ReadFile(C + "/SAMPLE.TXT") == Old, !K.Replaced) << K.Keys;
    EXPECT_EQ(Made(C), std::vector<std::string>{"SAMPLE.TXT"}) << K.Keys;
  }
}

// ESC ends the run at the prompt with status 1, a break with "^C" and 255;
// no file is opened or made either way.
TEST(DosSelfExtractor, EscOrABreakAtThePromptEndsTheRunAndTouchesNoFile) {
  struct Case {
    const char* Keys;
    int Status;
    const char* Shown;  // below the prompt
  } Cases[] = {{"011B", 1, ""}, {"=4 +1 2E03", 255, "\n^C"}, {"=4 +1 BRK", 255, "\n^C"}};
  for (const Case& K : Cases) {
    std::string C = DriveWith(kevatest::Compress(kevatest::SampleData(800, 2), "sample.txt"));
    dosbox::WriteFile(C + "/SAMPLE.TXT", Old);
    dosbox::Result R = RunSfx(C, K.Keys);
    EXPECT_EQ(R.ExitCode, K.Status) << K.Keys << R;
    EXPECT_EQ(R.Text(), Greeting + K.Shown) << K.Keys << R;
    EXPECT_EQ(R.CursorY, K.Status == 1 ? 5 : 6) << K.Keys;
    EXPECT_EQ(dosbox::ReadFile(C + "/SAMPLE.TXT"), Old) << K.Keys;
    EXPECT_EQ(Made(C), std::vector<std::string>{"SAMPLE.TXT"}) << K.Keys;
  }
}

// A self-extracting file cut inside its stored program (a partial
// download): DOS loads what there is, and the unpacker, which finds bytes
// missing, says so on standard error (the screen here) and ends with
// status 1 before the program or its prompt. Cut inside the header or the
// unpacker's first 45 bytes, the file has no code of ours to run: DOS runs
// what it loaded (a file shorter than the header as a COM program); cut in
// the 74 bytes that write the message, it comes out as far as it goes.
TEST(DosSelfExtractor, AFileCutInsideItsStoredProgramSaysSoAndExtractsNothing) {
  std::string Stub = dosbox::ReadFile(KEVA_DOS_OUT "/KEVASFX.EXE");
  std::string Whole = Stub + Str(kevatest::Compress(kevatest::SampleData(300, 3), "a.txt"));
  for (size_t Length : {size_t{700}, Stub.size() / 2, Stub.size() - 4, Stub.size() - 1}) {
    std::string C = dosbox::NewDrive();
    dosbox::WriteFile(C + "/" + Sfx, Whole.substr(0, Length));
    dosbox::Result R = RunSfx(C, "1E61");
    EXPECT_EQ(R.ExitCode, 1) << Length << R;
    EXPECT_EQ(R.Text(), "This file is incomplete (cut short); nothing extracted") << Length << R;
    EXPECT_EQ(R.Output, "") << Length;
    EXPECT_TRUE(Made(C).empty()) << Length;
  }
}

// A key without a character code gives 0 first, which is no ESC.
TEST(DosSelfExtractor, AnyKeyButEscStartsTheWork) {
  for (const char* Key : {"1C0D", "3B00", "48E0", "8600"}) {  // Enter, F1, grey Up, F12
    Bytes Data = kevatest::SampleData(300, 3);
    std::string C = DriveWith(kevatest::Compress(Data, "a.txt"));
    dosbox::Result R = RunSfx(C, Key);
    EXPECT_EQ(R.ExitCode, 0) << Key << R;
    EXPECT_EQ(R.Row(7), "done !") << Key << R;
    EXPECT_EQ(dosbox::ReadFile(C + "/A.TXT"), Str(Data)) << Key;
  }
}

// A break while the file is rebuilt, two ticks after the progress line
// shows: "^C" behind the progress line at the next console write or file
// call, status 255, and the recorded name keeps what it held. Ctrl-C is a
// key that waits in the BIOS buffer (the keys are read through the BIOS, so
// DOS never sees it); Ctrl-Break goes through INT 1Bh. DOSBox runs at a
// 386's pace here, so the work is still going when the break comes.
TEST(DosSelfExtractor, BreaksDuringTheWorkLeaveTheOldFile) {
  const std::regex Broken(R"((\d+) %  left to decompress\.  \^C)");
  for (const char* Break : {"2E03", "BRK"}) {
    std::string C = DriveWith(kevatest::Compress(kevatest::Noise(100000, 4), "noise.bin"));
    dosbox::WriteFile(C + "/NOISE.BIN", Old);
    dosbox::Result R = dosbox::Run({.Command = {Sfx, "-o"},
                                    .Keys = std::string("1E61 =6 +2 ") + Break,
                                    .Drive = C,
                                    .Cycles = "3000"});
    EXPECT_EQ(R.ExitCode, 255) << Break << R;
    EXPECT_EQ(R.Row(5), "Decompressing C:\\SFX.EXE to noise.bin") << Break << R;
    std::smatch Line;
    std::string Row = R.Row(6);
    ASSERT_TRUE(std::regex_match(Row, Line, Broken)) << Break << R;
    EXPECT_LT(std::stoi(Line[1]), 100) << "the work had begun" << R;
    EXPECT_GT(std::stoi(Line[1]), 0) << "and not ended" << R;
    EXPECT_EQ(R.Row(7), "");
    EXPECT_EQ(R.CursorY, 7);
    EXPECT_EQ(dosbox::ReadFile(C + "/NOISE.BIN"), Old) << Break;
    EXPECT_EQ(Made(C), std::vector<std::string>{"NOISE.BIN"}) << Break;
  }
}

// Names refused before anything is created: "Error: Unsafe file name ..."
// on a line of its own below an empty one, status 1. A drive letter is
// unsafe as an absolute name is: both reach out of the current folder.
TEST(DosSelfExtractor, UnsafeNamesAreRefused) {
  for (const char* Name : {"C:X.TXT", "\\X.TXT", "..\\X.TXT", "SUB/../../X.TXT"}) {
    std::string C = DriveWith(kevatest::Compress(kevatest::SampleData(100, 5), Name));
    fs::create_directory(C + "/SUB");
    dosbox::Result R = RunSfx(C, "1E61");
    EXPECT_EQ(R.ExitCode, 1) << Name << R;
    EXPECT_EQ(R.Text(),
              Greeting + "\n\nError: Unsafe file name in the keva file, nothing extracted: " + Name)
        << Name << R;
    EXPECT_TRUE(Made(C).empty()) << Name;
  }
}

// Names DOS would change or misread are refused before anything is created,
// with what is wrong with them: a colon, a dot or blank that ends a part, a
// device's name, with or without an extension (DOS finds devices in every
// folder).
TEST(DosSelfExtractor, NamesDosWouldChangeAreRefused) {
  struct Case {
    const char* Name;
    const char* Why;
  } Cases[] = {
      {"AB:C", "A colon in the file name"},
      {"FILE.", "A dot or blank ends a part of the file name"},
      {"SUB./X", "A dot or blank ends a part of the file name"},
      {"NUL", "The file name is a device's"},
      {"SUB\\con.txt", "The file name is a device's"},
      {"COM1.DAT", "The file name is a device's"},
      {"SUB/", "The keva file names a folder"},
  };
  for (const Case& K : Cases) {
    std::string C = DriveWith(kevatest::Compress(kevatest::SampleData(100, 5), K.Name));
    fs::create_directory(C + "/SUB");
    dosbox::Result R = RunSfx(C, "1E61");
    EXPECT_EQ(R.ExitCode, 1) << K.Name << R;
    EXPECT_EQ(R.Text(), Greeting + "\n\nError: " + K.Why + ", nothing extracted: " + K.Name)
        << K.Name << R;
    EXPECT_TRUE(Made(C).empty()) << K.Name;
    EXPECT_TRUE(fs::is_empty(C + "/SUB")) << K.Name;
  }
}

// Where DOS will not have a file replaced, the run-time error ends the run
// before anything is announced: its message on standard output, its code
// as the status, the line in words on the screen, as on Linux, and nothing
// made or changed.
TEST(DosSelfExtractor, NamesDosCannotReplaceEndInARunTimeError) {
  struct Case {
    const char* Name;
    int Code;
    const char* Words;
  } Cases[] = {
      // a folder
      {"SUB", 5, "create SUB: it is a folder"},
      // a folder that is not there
      {"NONE\\X.TXT", 3, "create NONE\\X.TXT: path not found (is a folder missing?)"},
  };
  const std::regex Message(R"(Runtime error (\d\d\d) at 0000:[0-9A-F]{4}\.\r\n)");
  for (const Case& K : Cases) {
    std::string C = DriveWith(kevatest::Compress(kevatest::SampleData(100, 6), K.Name));
    fs::create_directory(C + "/SUB");
    dosbox::Result R = RunSfx(C, "1E61");
    EXPECT_EQ(R.ExitCode, K.Code) << K.Name << R;
    std::smatch Got;
    ASSERT_TRUE(std::regex_match(R.Output, Got, Message)) << K.Name << ": " << R.Output << R;
    EXPECT_EQ(std::stoi(Got[1]), K.Code);
    EXPECT_EQ(R.Text(), Greeting + "\nSFX.EXE: cannot " + K.Words) << K.Name << R;
    EXPECT_EQ(R.CursorY, 6) << "below the line in words";
    EXPECT_TRUE(Made(C).empty()) << K.Name;
  }
}

// The empty recorded name sends the bytes to standard output, but not onto
// the screen.
TEST(DosSelfExtractor, TheEmptyNameIsRefusedWhenStandardOutputIsTheScreen) {
  std::string C = DriveWith(kevatest::Compress(kevatest::SampleData(100, 7), ""));
  dosbox::Result R =
      dosbox::Run({.Command = {Sfx}, .Keys = "1E61", .Drive = C, .OutputToFile = false});
  EXPECT_EQ(R.ExitCode, 1) << R;
  EXPECT_EQ(R.Text(), Greeting +
                          "\n\nError: The keva file names no file, and standard output is a "
                          "terminal !")
      << R;
}

// How the runs end, as the Linux programs tell them apart.
enum class Ending { Complete, NotKeva, EndsEarly, Damaged, Other };

std::ostream& operator<<(std::ostream& Out, Ending E) {
  const char* Names[] = {"complete", "not KEVA data", "ends early", "damaged", "other"};
  return Out << Names[static_cast<int>(E)];
}

Ending OfScreen(const dosbox::Result& R) {
  std::string Text = R.Text();
  auto Has = [&](const char* Part) { return Text.find(Part) != std::string::npos; };
  if (R.ExitCode == 0 && Has("\ndone !")) return Ending::Complete;
  if (R.ExitCode == 1 && Has("Error: Not a keva file !")) return Ending::NotKeva;
  if (R.ExitCode == 1 && Has("Error: The keva data ends too early")) return Ending::EndsEarly;
  if (R.ExitCode == 1 && Has("Error: The keva data is damaged")) return Ending::Damaged;
  return Ending::Other;
}

// keva itself is the judge, as for the Linux self-extractor: how the file
// ends (its integrity record checked), and the bytes it makes.
Ending Judge(const Bytes& Keva, Bytes& Data) {
  keva::test::TempDir Dir;
  kevatest::WriteFile(Dir / "judged.kv", Keva);
  keva::test::RunResult K = keva::test::Run({KEVA_PATH, "-d", "-c", "-q", "judged.kv"}, Dir.path());
  Data.assign(K.out.begin(), K.out.end());
  auto Has = [&](const char* Part) { return K.err.find(Part) != std::string::npos; };
  if (K.status == 0) return Ending::Complete;
  if (Has("not a KEVA file")) return Ending::NotKeva;
  if (Has("outside the history window") || Has("damaged (check failed)")) return Ending::Damaged;
  if (Has("the data ends after") || Has("ends inside the header")) return Ending::EndsEarly;
  return Ending::Other;
}

// A name DOS takes as it is: 8.3, no separators, no control characters.
bool PlainDosName(const std::string& Name) {
  size_t Dot = Name.find('.');
  std::string Base = Name.substr(0, Dot),
              Ext = Dot == std::string::npos ? "" : Name.substr(Dot + 1);
  return !Base.empty() && Base.size() <= 8 && Ext.size() <= 3 &&
         Ext.find('.') == std::string::npos &&
         std::all_of(Name.begin(), Name.end(), [](char C) { return std::isalnum(C) || C == '.'; });
}

std::string RecordedName(const Bytes& Keva) {
  if (Keva.size() < 9 || Keva.size() < 9u + Keva[7]) return "";
  return std::string(Keva.begin() + 8, Keva.begin() + 8 + Keva[7]);
}

class DosGoldenFiles : public testing::TestWithParam<std::string> {};

// The fuzz targets' golden KEVA files and past findings, the files that the
// Linux programs are replayed on: each ends as keva's decoder says, and
// rebuilds what it rebuilds, byte for byte, into the recorded file or onto
// standard output for the empty name. A file that does not end complete
// leaves the recorded name as it was.
TEST_P(DosGoldenFiles, EndAsKevaSaysAndRebuildTheSameBytes) {
  Bytes Keva = kevatest::ReadFile(GetParam()), Expected;
  Ending Judged = Judge(Keva, Expected);
  std::string Name = RecordedName(Keva);
  bool Empty = Keva.size() < 8 || Keva[7] == 0;
  std::string C = DriveWith(Keva);
  std::string Upper = Name;
  for (char& Ch : Upper) Ch = static_cast<char>(std::toupper(Ch));
  if (!Empty) dosbox::WriteFile(C + "/" + Upper, Old);
  dosbox::Result R = RunSfx(C, "1E61");
  EXPECT_EQ(OfScreen(R), Judged) << R;
  if (Empty) {
    EXPECT_TRUE(R.Output == Str(Expected)) << R.Output.size() << " bytes, keva " << Expected.size();
    return;
  }
  EXPECT_EQ(R.Output, "") << "no run-time error";
  EXPECT_EQ(Made(C), std::vector<std::string>{Upper});
  std::string Left = dosbox::ReadFile(C + "/" + Upper);
  if (Judged == Ending::Complete)
    EXPECT_TRUE(Left == Str(Expected)) << Left.size() << " bytes, keva " << Expected.size();
  else
    EXPECT_EQ(Left, Old);
}

// Those whose recorded name DOS takes as it stands, or the empty name; the
// unsafe names have tests of their own.
std::vector<std::string> GoldenFiles() {
  std::vector<std::string> Files;
  for (const char* Sub : {"fuzz/corpus/decode", "fuzz/regressions/decode"})
    for (const fs::directory_entry& E : fs::directory_iterator(fs::path(KEVA_SOURCE_DIR) / Sub)) {
      Bytes Keva = kevatest::ReadFile(E.path().string());
      bool Empty = Keva.size() < 8 || Keva[7] == 0;
      if (E.path().extension() == ".kv" && (Empty || PlainDosName(RecordedName(Keva))))
        Files.push_back(E.path().string());
    }
  std::sort(Files.begin(), Files.end());
  return Files;
}

INSTANTIATE_TEST_SUITE_P(Corpus, DosGoldenFiles, testing::ValuesIn(GoldenFiles()),
                         [](const testing::TestParamInfo<std::string>& I) {
                           std::string N = fs::path(I.param).stem().string();
                           std::replace_if(
                               N.begin(), N.end(), [](char C) { return !std::isalnum(C); }, '_');
                           return N;
                         });

// A folder's KEVA file is refused before anything is made, with a message:
// this self-extractor builds no folders yet.
TEST(DosSelfExtractor, AFolderIsRefusedBeforeAnythingIsMade) {
  std::string Scratch = dosbox::NewDrive();
  Bytes Keva = kevatest::FolderKeva(
      Scratch, kevatest::TarBuilder().Folder("D/").File("D/F", "1").End(), "D");
  std::string C = DriveWith(Keva);
  dosbox::Result R = dosbox::Run({.Command = {Sfx, "-y"}, .Drive = C});
  EXPECT_EQ(R.ExitCode, 1) << R;
  std::string Screen;
  for (const std::string& Row : R.Screen) Screen += Row;
  EXPECT_NE(Screen.find("Error: This self-extractor cannot extract folders"), std::string::npos)
      << R;
  EXPECT_TRUE(Made(C).empty());
}

}  // namespace
