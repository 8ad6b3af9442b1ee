// The self-extractor under failing file calls: a failure of a checked call
// ends it with the run-time error message on standard output and the code
// as its exit status, and the recorded name is left as it was: a file that
// stood there keeps its bytes, a missing one stays missing, and no
// temporary file is left. A failure before or at the creation of the output
// shows nothing about the header.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "format/integrity.h"
#include "selfextract/extract.h"
#include "tests/faults/error_table.h"
#include "tests/faults/fault_injection.h"
#include "tests/kevastream.h"

int ProgramMain(int Argc, char** Argv);  // selfextract/kevasfx.cc, built with -Dmain=ProgramMain

namespace faults {
namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;

// Keva with the integrity record that keva would write behind it for
// Original, carrying a mode and a time: setting them is a file call too.
Bytes WithRecord(Bytes Keva, const Bytes& Original) {
  format::Check Data;
  format::StartCheck(Data);
  format::AddToCheck(Data, Original.data(), static_cast<uint32_t>(Original.size()));
  uint32_t HeaderCrc = format::Crc32c(0, Keva.data(), 9u + Keva[7]);
  const format::RecordFields Fields = {format::RecordHasMode | format::RecordHasTime, 0640,
                                       1577923200};
  uint8_t Record[format::RecordSize];
  format::BuildRecord(Fields, static_cast<uint32_t>(Keva.size()), HeaderCrc, Data.Crc, Record);
  Keva.insert(Keva.end(), Record, Record + format::RecordSize);
  return Keva;
}

class SelfExtractorFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/selfextract_faults.XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Root = Template;
    fs::create_directory(Root + "/work");
    Original = kevatest::Noise(150 * 1000, 777);
    // A self-extracting file as this build of the program reads it: its
    // stored bytes up to StubSize, then the KEVA data.
    Bytes Own(selfextract::StubSize(), 0x90);
    Bytes Keva = WithRecord(kevatest::Compress(Original, "out.dat"), Original);
    ASSERT_GT(Keva.size(), 70000u);  // three reads at least
    Own.insert(Own.end(), Keva.begin(), Keva.end());
    kevatest::WriteFile(Root + "/own", Own);
  }
  void TearDown() override { fs::remove_all(Root); }

  Outcome Extract(const std::vector<Fault>& Faults) {
    Outcome O = faults::Run(::ProgramMain, {"t.exe"}, Root + "/work",
                            {Root + "/own", "", "out.dat"}, Faults, "x");
    for (size_t I = 0; I < Faults.size(); ++I)
      EXPECT_TRUE(O.Fired[I]) << "fault " << I << " never came";
    return O;
  }
  std::string OutPath() const { return Root + "/work/out.dat"; }
  bool OutputExists() const {
    return fs::symlink_status(OutPath()).type() != fs::file_type::not_found;
  }
  static void ExpectRunTimeError(const Outcome& O, int Code, const std::string& What) {
    EXPECT_EQ(O.Status, Code) << What;
    EXPECT_EQ(BlankPlace(O.Stdout), RunTimeError(Code)) << What;
    EXPECT_EQ(O.Stderr.find("done !"), std::string::npos) << What << O.Stderr;
    // Then the same in words, as the last line.
    std::string Words = std::string(": ") + MeaningOf(Code) + "\r\n";
    EXPECT_EQ(O.Stderr.rfind(ThisProgram() + ": cannot "),
              O.Stderr.rfind('\n', O.Stderr.size() - 2) + 1)
        << What << O.Stderr;
    EXPECT_TRUE(O.Stderr.ends_with(Words)) << What << O.Stderr;
  }
  // Extracts with Faults twice, with nothing at the recorded name and with an
  // old file there; each run must fail with Code and leave the name as it
  // was. Gives the last run's outcome.
  Outcome ExpectFailureLeavesTheName(const std::vector<Fault>& Faults, int Code,
                                     const std::string& What) {
    Outcome O;
    for (bool Existing : {false, true}) {
      fs::remove(OutPath());
      if (Existing) kevatest::WriteFile(OutPath(), Old);
      O = Extract(Faults);
      ExpectRunTimeError(O, Code, What);
      if (Existing)
        EXPECT_TRUE(kevatest::ReadFile(OutPath()) == Old) << What;
      else
        EXPECT_FALSE(OutputExists()) << What;
      EXPECT_FALSE(HasTemporaryFiles(Root + "/work")) << What;
    }
    return O;
  }

  std::string Root;
  Bytes Original;
  const Bytes Old = {'o', 'l', 'd'};
};

// A taken temporary name (EEXIST) is no failure: another name is tried.
TEST_F(SelfExtractorFaultTest, CreateFailsWithEveryCode) {
  for (const ErrnoCode& E : ErrorTable) {
    if (E.Errno == EEXIST) continue;
    std::vector<Fault> Faults = {{Call::Open, Target::Output, 1, E.Errno}};
    if (MakesNoUnnamedFiles(E.Errno)) Faults.push_back({Call::Open, Target::Output, 2, E.Errno});
    Outcome O = ExpectFailureLeavesTheName(Faults, CreateCode(E), E.Name);
    EXPECT_EQ(O.Stderr.find("Decompressing"), std::string::npos) << E.Name;
  }
}

TEST_F(SelfExtractorFaultTest, WriteFailsWithEveryCode) {
  for (const ErrnoCode& E : ErrorTable) {
    Outcome O =
        ExpectFailureLeavesTheName({{Call::Write, Target::Output, 2, E.Errno}}, E.Code, E.Name);
    EXPECT_NE(O.Stderr.find("Decompressing"), std::string::npos) << E.Name;
  }
}

// The other checked calls on the way.
TEST_F(SelfExtractorFaultTest, FailuresOnTheWay) {
  struct Case {
    const char* What;
    std::vector<Fault> Faults;
    int Code;
    bool Announced;  // whether the header was shown before the failure
  } Cases[] = {
      {"own file does not open", {{Call::Open, Target::Own, 1, EACCES}}, 5, false},
      {"own file cannot be measured", {{Call::FStat, Target::Own, 2, EIO}}, 162, false},
      {"own file cannot be positioned", {{Call::Seek, Target::Own, 1, ESPIPE}}, 12, false},
      {"header cannot be read", {{Call::Read, Target::Own, 1, ENOMEM}}, 8, false},
      {"coded stream fails to read", {{Call::Read, Target::Own, 3, EIO}}, 162, true},
      {"first write fails", {{Call::Write, Target::Output, 1, EIO}}, 162, true},
      {"device full in the middle", {{Call::Write, Target::Output, 3, ENOSPC}}, 101, true},
      {"a write comes up short, then the device is full",
       {{Call::Write, Target::Output, 2, 0, 1000}, {Call::Write, Target::Output, 3, EFBIG}},
       101,
       true},
      {"a write stores nothing", {{Call::Write, Target::Output, 4, 0, 0}}, 101, true},
      {"the file fails to close", {{Call::Close, Target::Output, 1, EIO}}, 162, true},
      {"the file cannot take the name", {{Call::Rename, Target::Output, 1, EBUSY}}, 5, true},
  };
  for (const Case& C : Cases) {
    Outcome O = ExpectFailureLeavesTheName(C.Faults, C.Code, C.What);
    EXPECT_EQ(O.Stderr.find("Decompressing") != std::string::npos, C.Announced) << C.What;
  }
}

// A mode or time that the system refuses to set (a file system without
// modes, EPERM from utimensat) loses nothing: the checked file takes its
// name, with a warning, as keva -d keeps it.
TEST_F(SelfExtractorFaultTest, AStampRefusedKeepsTheCheckedFileWithAWarning) {
  const std::vector<Fault> Refusals[] = {
      {{Call::Chmod, Target::Output, 1, EPERM}},
      {{Call::SetTime, Target::Output, 1, EPERM}},
      {{Call::Chmod, Target::Output, 1, EPERM}, {Call::SetTime, Target::Output, 1, EPERM}},
  };
  for (const std::vector<Fault>& Faults : Refusals) {
    kevatest::WriteFile(OutPath(), Old);
    Outcome O = Extract(Faults);
    EXPECT_EQ(O.Status, 0) << O.Stderr;
    EXPECT_EQ(O.Stdout, "");
    EXPECT_TRUE(
        O.Stderr.ends_with("\r\nWarning: the recorded mode or time could not be set\r\ndone !\r\n"))
        << O.Stderr;
    EXPECT_TRUE(kevatest::ReadFile(OutPath()) == Original);
    EXPECT_FALSE(HasTemporaryFiles(Root + "/work"));
  }
}

// The last write is the one at the very end, after the progress line has
// been cleared: it fails before "done !" is shown.
TEST_F(SelfExtractorFaultTest, LastWriteFails) {
  Outcome Clean = Extract({});
  ASSERT_EQ(Clean.Status, 0);
  int Last = Clean.Count(Call::Write, Target::Output);
  ASSERT_GT(Last, 2);
  ExpectFailureLeavesTheName({{Call::Write, Target::Output, Last, EIO}}, 162, "last write");
}

// Interrupted calls are retried and a short count is followed by the rest,
// as on a healthy device: the file is rebuilt whole.
TEST_F(SelfExtractorFaultTest, InterruptedAndPartialCallsAreCompleted) {
  Outcome O = Extract({{Call::Read, Target::Own, 2, EINTR},
                       {Call::Write, Target::Output, 1, EINTR},
                       {Call::Write, Target::Output, 2, 0, 7}});
  EXPECT_EQ(O.Status, 0);
  EXPECT_EQ(O.Stdout, "");
  EXPECT_NE(O.Stderr.find("done !\r\n"), std::string::npos) << O.Stderr;
  EXPECT_TRUE(kevatest::ReadFile(OutPath()) == Original);
  struct stat St = {};
  ASSERT_EQ(stat(OutPath().c_str(), &St), 0);
  EXPECT_EQ(St.st_mtime, 1577923200);  // from the record
}

}  // namespace
}  // namespace faults
