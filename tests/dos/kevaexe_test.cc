// The DOS converter (out/dos/KEVAEXE.EXE) in DOSBox: its messages, the file
// it writes, and that file run in turn; and the Linux converter for DOS
// (out/kevaexe-dos), whose files are the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "keva/tests/test_util.h"
#include "tests/dos/dosbox.h"
#include "tests/kevastream.h"

namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;

const std::string Banner =
    "KEVAEXE version 1.02 for DOS, by the KEVAEXE developers\n"
    "This program converts KEVA compressed files to Selfextracting EXE files.\n";
const std::string Usage = Banner +
                          "\nUsage KEVAEXE <infile (KEVA file)>   <outfile (EXE file)>\n\n"
                          "Example : KEVAEXE  hej.kv  hej.exe    (converts hej.kv to hej.exe(=SFX "
                          "file) )";

std::string Stored() {
  return dosbox::ReadFile(KEVA_DOS_OUT "/KEVASFX.EXE");
}

std::string Str(const Bytes& B) {
  return std::string(B.begin(), B.end());
}

// A drive with KEVAEXE.EXE and the files given, by name.
std::string DriveWith(const std::vector<std::pair<std::string, std::string>>& Files) {
  std::string C = dosbox::NewDrive();
  dosbox::WriteFile(C + "/KEVAEXE.EXE", dosbox::ReadFile(KEVA_DOS_OUT "/KEVAEXE.EXE"));
  for (const auto& [Name, Bytes] : Files) dosbox::WriteFile(C + "/" + Name, Bytes);
  return C;
}

dosbox::Result Convert(const std::string& Drive, std::vector<std::string> Args) {
  Args.insert(Args.begin(), "KEVAEXE.EXE");
  return dosbox::Run({.Command = Args, .Drive = Drive});
}

// With no arguments the usage is what was asked for (status 0); with one or
// three the converter was called wrongly (status 2).
TEST(DosConverter, WrongArgumentCountsShowTheUsage) {
  const std::vector<std::vector<std::string>> Cases = {{}, {"HEJ.KV"}, {"A", "B", "C"}};
  for (const auto& Args : Cases) {
    std::string C = DriveWith({{"HEJ.KV", "KV\x1a"}});
    dosbox::Result R = Convert(C, Args);
    EXPECT_EQ(R.ExitCode, Args.empty() ? 0 : 2) << Args.size() << R;
    EXPECT_EQ(R.Text(), Usage) << Args.size() << R;
    EXPECT_EQ(dosbox::FilesIn(C), (std::vector<std::string>{"HEJ.KV", "KEVAEXE.EXE"}));
  }
}

TEST(DosConverter, AnInputThatIsNotThereIsNotFound) {
  std::string C = DriveWith({});
  dosbox::Result R = Convert(C, {"NONE.KV", "OUT.EXE"});
  EXPECT_EQ(R.ExitCode, 1) << R;
  EXPECT_EQ(R.Text(), Banner + "\nERROR !\n\nCould not locate that file !") << R;
  EXPECT_EQ(dosbox::FilesIn(C), std::vector<std::string>{"KEVAEXE.EXE"});
}

// The output is the stored self-extractor and the KEVA file, nothing else;
// an existing file of its name is replaced whole; and it rebuilds the file
// when it is run. The Linux converter for DOS writes the same bytes.
TEST(DosConverter, WritesTheStoredSelfExtractorFollowedByTheKevaFileAndItRuns) {
  Bytes Data = kevatest::SampleData(3000, 11);
  std::string Keva = Str(kevatest::Compress(Data, "hej.txt"));
  std::string C = DriveWith({{"HEJ.KV", Keva}, {"HEJ.EXE", "the old file"}});
  dosbox::Result R = Convert(C, {"hej.kv", "hej.exe"});
  ASSERT_EQ(R.ExitCode, 0) << R;
  EXPECT_EQ(R.Text(), Banner + "\nConverting [hej.kv] to [hej.exe]\nDone !") << R;
  EXPECT_EQ(R.Output, "");
  std::string Made = dosbox::ReadFile(C + "/HEJ.EXE");
  EXPECT_TRUE(Made == Stored() + Keva) << Made.size() << " bytes";
  EXPECT_EQ(dosbox::FilesIn(C), (std::vector<std::string>{"HEJ.EXE", "HEJ.KV", "KEVAEXE.EXE"}));

  keva::test::TempDir Linux;
  dosbox::WriteFile(Linux / "hej.kv", Keva);
  keva::test::RunResult L =
      keva::test::Run({KEVAEXE_DOS_PATH, "hej.kv", "hej.exe"}, Linux.path(), "", true);
  EXPECT_EQ(L.status, 0) << L.err;
  EXPECT_NE(L.err.find("KEVAEXE version 1.02 for Linux terminals"), std::string::npos) << L.err;
  EXPECT_TRUE(dosbox::ReadFile(Linux / "hej.exe") == Made) << "the Linux converter's file";

  dosbox::Result Run = dosbox::Run({.Command = {"HEJ.EXE"}, .Keys = "1E61", .Drive = C});
  EXPECT_EQ(Run.ExitCode, 0) << Run;
  EXPECT_EQ(Run.Row(5), "Decompressing C:\\HEJ.EXE to hej.txt") << Run;
  EXPECT_EQ(dosbox::ReadFile(C + "/HEJ.TXT"), Str(Data));
}

// keva --sfx=dos makes a DOS self-extracting file in one step on Linux,
// from the DOS self-extractor beside it, and DOS rebuilds the file from it.
TEST(DosConverter, KevaMakesDosSelfExtractingFilesOnLinux) {
  Bytes Data = kevatest::SampleData(20000, 12);
  keva::test::TempDir Linux;
  kevatest::WriteFile(Linux / "report.txt", Data);
  keva::test::RunResult K = keva::test::Run({KEVA_PATH, "--sfx=dos", "report.txt"}, Linux.path());
  ASSERT_EQ(K.status, 0) << K.err;
  std::string Made = dosbox::ReadFile(Linux / "report.exe");
  ASSERT_GT(Made.size(), Stored().size());
  EXPECT_TRUE(Made.compare(0, Stored().size(), Stored()) == 0) << "KEVASFX.EXE, then the KEVA data";
  std::string C = DriveWith({{"REPORT.EXE", Made}});
  dosbox::Result R = dosbox::Run({.Command = {"REPORT.EXE"}, .Keys = "1E61", .Drive = C});
  EXPECT_EQ(R.ExitCode, 0) << R;
  EXPECT_EQ(dosbox::ReadFile(C + "/REPORT.TXT"), Str(Data));
}

// A file that does not begin with the KEVA signature (an empty one too)
// would make a self-extracting file that can only fail: refused with status
// 1, nothing made.
TEST(DosConverter, AnInputThatIsNoKevaFileIsRefused) {
  for (const std::string& Bytes : {std::string(), std::string("KV"), std::string("KV\x1b and more"),
                                   std::string("PK\x03\x04")}) {
    std::string C = DriveWith({{"IN.KV", Bytes}});
    dosbox::Result R = Convert(C, {"IN.KV", "OUT.EXE"});
    EXPECT_EQ(R.ExitCode, 1) << Bytes << R;
    EXPECT_EQ(R.Text(), Banner + "\nERROR !\n\nThat file is not a KEVA file !") << Bytes << R;
    EXPECT_EQ(R.Output, "");
    EXPECT_EQ(dosbox::FilesIn(C), (std::vector<std::string>{"IN.KV", "KEVAEXE.EXE"})) << Bytes;
  }
}

// The stored self-extractor run alone, with no KEVA data behind it: its
// stamped length points past its own end, and it says so.
TEST(DosConverter, TheStoredSelfExtractorAloneFindsNoKevaFile) {
  std::string C = DriveWith({{"ALONE.EXE", Stored()}});
  dosbox::Result Run = dosbox::Run({.Command = {"ALONE.EXE"}, .Keys = "1E61", .Drive = C});
  EXPECT_EQ(Run.ExitCode, 1) << Run;
  EXPECT_EQ(Run.Row(6), "Error: Not a keva file !") << Run;
}

// Creating the output would empty the input or the converter before they
// are read: refused, whichever way DOS is given the same file's name.
TEST(DosConverter, AnOutputThatIsTheInputOrTheConverterIsRefused) {
  for (const char* Out : {"HEJ.KV", "hej.kv", ".\\HEJ.KV", "C:\\HEJ.KV", "KEVAEXE.EXE"}) {
    std::string C = DriveWith({{"HEJ.KV", "KV\x1a"}});
    dosbox::Result R = Convert(C, {"HEJ.KV", Out});
    EXPECT_EQ(R.ExitCode, 1) << Out << R;
    EXPECT_EQ(R.Text(), Banner +
                            "\nERROR !\n\nThe output file would overwrite the input file or "
                            "KEVAEXE itself !")
        << Out << R;
    EXPECT_EQ(dosbox::ReadFile(C + "/HEJ.KV"), "KV\x1a");
    EXPECT_TRUE(dosbox::ReadFile(C + "/KEVAEXE.EXE") ==
                dosbox::ReadFile(KEVA_DOS_OUT "/KEVAEXE.EXE"));
  }
}

// An output DOS cannot make ends the run with the run-time error on
// standard output and its code as the status; nothing is left behind.
TEST(DosConverter, AnOutputThatCannotBeMadeIsARunTimeError) {
  struct Case {
    const char* Out;
    int Code;
  } Cases[] = {{"NONE\\OUT.EXE", 3}, {"SUB", 5}};
  for (const Case& K : Cases) {
    std::string C = DriveWith({{"HEJ.KV", "KV\x1a"}});
    fs::create_directory(C + "/SUB");
    dosbox::Result R = Convert(C, {"HEJ.KV", K.Out});
    EXPECT_EQ(R.ExitCode, K.Code) << K.Out << R;
    char Code[4];
    snprintf(Code, sizeof Code, "%03d", K.Code);
    EXPECT_TRUE(std::regex_match(R.Output, std::regex(std::string("Runtime error ") + Code +
                                                      R"( at 0000:[0-9A-F]{4}\.\r\n)")))
        << K.Out << ": " << R.Output;
    EXPECT_EQ(R.Row(4), std::string("Converting [HEJ.KV] to [") + K.Out + "]") << R;
    EXPECT_EQ(dosbox::FilesIn(C), (std::vector<std::string>{"HEJ.KV", "KEVAEXE.EXE"})) << K.Out;
  }
}

// A device the user names as OUTFILE is written directly, never replaced:
// DOS finds it in every folder and with any extension, and nothing is made.
TEST(DosConverter, AnOutputThatIsADeviceIsWrittenDirectly) {
  for (const char* Out : {"NUL", "nul.exe", "SUB\\NUL"}) {
    std::string C = DriveWith({{"HEJ.KV", "KV\x1a"}});
    fs::create_directory(C + "/SUB");
    dosbox::Result R = Convert(C, {"HEJ.KV", Out});
    EXPECT_EQ(R.ExitCode, 0) << Out << R;
    EXPECT_EQ(R.Text(), Banner + "\nConverting [HEJ.KV] to [" + Out + "]\nDone !") << Out << R;
    EXPECT_EQ(dosbox::FilesIn(C), (std::vector<std::string>{"HEJ.KV", "KEVAEXE.EXE"})) << Out;
  }
}

}  // namespace
