// The converter under failing file calls: each failure of a checked call
// ends it with the run-time error message on standard output and the code
// as its exit status, and the output's name is left as it was: a file that
// stood there keeps its bytes, a missing one stays missing, and no
// temporary file is left. A failure in the existence test of the input is
// the "could not locate" message instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/faults/error_table.h"
#include "tests/faults/fault_injection.h"
#include "tests/kevastream.h"

int ProgramMain(int Argc, char** Argv);  // converter/kevaexe.cc, built with -Dmain=ProgramMain

namespace faults {
namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;

class ConverterFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/converter_faults.XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Root = Template;
    fs::create_directory(Root + "/work");
    // The converter's own file as the build makes it: the program up to
    // StubOffset (any bytes here), then the stored self-extractor.
    Bytes Own(StampValue("StubOffset"), 0x90);
    Stored = kevatest::ReadFile(KEVASFX_PATH);
    Own.insert(Own.end(), Stored.begin(), Stored.end());
    kevatest::WriteFile(Root + "/own", Own);
    Input =
        kevatest::Noise(1300 * 1024 + 77, 12345);  // ten times the file layer's write-behind buffer
    Input[0] = 'K', Input[1] = 'V',
    Input[2] = 0x1A;  // the KEVA signature, which the converter checks
    kevatest::WriteFile(Root + "/work/in.kv", Input);
    Whole = Stored;
    Whole.insert(Whole.end(), Input.begin(), Input.end());
  }
  void TearDown() override { fs::remove_all(Root); }

  Outcome Convert(const std::vector<Fault>& Faults) {
    Outcome O = faults::Run(::ProgramMain, {"kevaexe", "in.kv", "out.exe"}, Root + "/work",
                            {Root + "/own", "in.kv", "out.exe"}, Faults);
    for (size_t I = 0; I < Faults.size(); ++I)
      EXPECT_TRUE(O.Fired[I]) << "fault " << I << " never came";
    return O;
  }
  bool OutputExists() const { return fs::exists(Root + "/work/out.exe"); }
  Bytes Output() const { return kevatest::ReadFile(Root + "/work/out.exe"); }
  // Converts with Faults twice, with nothing at the output's name and with an
  // old file there; each run must fail with Code and leave the name as it was.
  void ExpectFailureLeavesTheName(const std::vector<Fault>& Faults, int Code,
                                  const std::string& What) {
    for (bool Existing : {false, true}) {
      fs::remove(Root + "/work/out.exe");
      if (Existing) kevatest::WriteFile(Root + "/work/out.exe", Old);
      Outcome O = Convert(Faults);
      EXPECT_EQ(O.Status, Code) << What;
      EXPECT_EQ(BlankPlace(O.Stdout), RunTimeError(Code)) << What;
      EXPECT_TRUE(O.Stderr.ends_with(std::string(": ") + MeaningOf(Code) + "\r\n")) << O.Stderr;
      EXPECT_NE(O.Stderr.find("\r\n" + ThisProgram() + ": cannot "), std::string::npos)
          << What << O.Stderr;
      EXPECT_EQ(O.Stderr.find("Done !"), std::string::npos) << What;
      if (Existing)
        EXPECT_TRUE(Output() == Old) << What;
      else
        EXPECT_FALSE(OutputExists()) << What;
      EXPECT_FALSE(HasTemporaryFiles(Root + "/work")) << What;
    }
  }

  std::string Root;
  Bytes Stored, Input, Whole;
  const Bytes Old = {'o', 'l', 'd'};
};

const std::string Converting = "Converting [in.kv] to [out.exe]\r\n";

// A taken temporary name (EEXIST) is no failure: another name is tried.
TEST_F(ConverterFaultTest, CreateFailsWithEveryCode) {
  std::vector<ErrnoCode> Rows(std::begin(ErrorTable), std::end(ErrorTable));
  Rows.push_back(Eloop);
  for (const ErrnoCode& E : Rows) {
    if (E.Errno == EEXIST) continue;
    std::vector<Fault> Faults = {{Call::Open, Target::Output, 1, E.Errno}};
    if (MakesNoUnnamedFiles(E.Errno)) Faults.push_back({Call::Open, Target::Output, 2, E.Errno});
    Outcome O = Convert(Faults);
    EXPECT_EQ(O.Status, CreateCode(E)) << E.Name;
    EXPECT_EQ(BlankPlace(O.Stdout), RunTimeError(CreateCode(E))) << E.Name;
    EXPECT_NE(O.Stderr.find(Converting), std::string::npos) << E.Name << O.Stderr;
    EXPECT_EQ(O.Stderr.find("Done !"), std::string::npos) << E.Name;
    EXPECT_FALSE(OutputExists()) << E.Name;
  }
}

// Every checked call the converter makes after the existence test.
TEST_F(ConverterFaultTest, EveryFailureLeavesTheOutputsNameAsItWas) {
  struct Case {
    const char* What;
    std::vector<Fault> Faults;
    int Code;
  } Cases[] = {
      {"the new file cannot be made", {{Call::Open, Target::Output, 1, EACCES}}, 5},
      {"own file does not open", {{Call::Open, Target::Own, 1, EACCES}}, 5},
      {"own file cannot be positioned", {{Call::Seek, Target::Own, 1, EINVAL}}, 12},
      {"own file fails to read", {{Call::Read, Target::Own, 1, EIO}}, 162},
      {"input fails to read", {{Call::Read, Target::Input, 2, EIO}}, 162},
      {"device full at the first write", {{Call::Write, Target::Output, 1, ENOSPC}}, 101},
      {"a write comes up short, then the device is full",
       {{Call::Write, Target::Output, 3, 0, 100}, {Call::Write, Target::Output, 4, ENOSPC}},
       101},
      {"a write stores nothing", {{Call::Write, Target::Output, 7, 0, 0}}, 101},
      {"device error later in the copy", {{Call::Write, Target::Output, 9, EIO}}, 162},
      {"output fails to close", {{Call::Close, Target::Output, 1, EIO}}, 162},
      {"the new file cannot take the name", {{Call::Rename, Target::Output, 1, EACCES}}, 5},
      {"the rename meets a device error", {{Call::Rename, Target::Output, 1, EIO}}, 162},
  };
  for (const Case& C : Cases) ExpectFailureLeavesTheName(C.Faults, C.Code, C.What);
}

// A mode the system refuses to set (a file system without modes) loses
// nothing: the whole file takes its name, with a warning.
TEST_F(ConverterFaultTest, AModeRefusedKeepsTheFileWithAWarning) {
  Outcome O = Convert({{Call::Chmod, Target::Output, 1, EPERM}});
  EXPECT_EQ(O.Status, 0);
  EXPECT_EQ(O.Stdout, "");
  EXPECT_TRUE(O.Stderr.ends_with("\r\nWarning: the file's mode could not be set\r\nDone !\r\n"))
      << O.Stderr;
  EXPECT_TRUE(Output() == Whole);
  EXPECT_FALSE(HasTemporaryFiles(Root + "/work"));
}

// The last write, the one that sends the input's last bytes, fails: "Done !"
// is not shown and the name keeps what it held.
TEST_F(ConverterFaultTest, LastWriteFails) {
  Outcome Clean = Convert({});
  ASSERT_EQ(Clean.Status, 0);
  int Last = Clean.Count(Call::Write, Target::Output);
  ASSERT_GT(Last, 2);
  ExpectFailureLeavesTheName({{Call::Write, Target::Output, Last, ENOSPC}}, 101, "last write");
}

// Calls that the file layer retries or that the system may answer with a
// short count on a healthy device: the conversion completes.
TEST_F(ConverterFaultTest, InterruptedAndPartialCallsAreCompleted) {
  Outcome O = Convert({{Call::Read, Target::Own, 1, EINTR},
                       {Call::Read, Target::Input, 1, EINTR},
                       {Call::Write, Target::Output, 1, EINTR},
                       {Call::Write, Target::Output, 5, 0, 1}});
  EXPECT_EQ(O.Status, 0);
  EXPECT_EQ(O.Stdout, "");
  EXPECT_NE(O.Stderr.find("Done !\r\n"), std::string::npos) << O.Stderr;
  EXPECT_TRUE(Output() == Whole);
}

// The existence test runs unchecked: an input that is not there is the
// converter's own message and status 1; one that is there but does not open
// is the run-time error of the cause. Nothing is created either way. The
// input is opened once, read-only, and read from there.
TEST_F(ConverterFaultTest, InputThatDoesNotOpenIsNotLocated) {
  Outcome Clean = Convert({});
  EXPECT_EQ(Clean.Count(Call::Open, Target::Input), 1);
  fs::remove(Root + "/work/out.exe");
  struct Case {
    int Errno, Code;
  } Cases[] = {{ENOENT, 0}, {ENOTDIR, 3}, {EACCES, 5}, {EMFILE, 4}, {EIO, 162}};
  for (const Case& C : Cases) {
    Outcome O = Convert({{Call::Open, Target::Input, 1, C.Errno}});
    if (C.Code == 0 || C.Code == 3) {
      EXPECT_EQ(O.Status, 1) << C.Errno;
      EXPECT_EQ(O.Stdout, "") << C.Errno;
      EXPECT_NE(O.Stderr.find("ERROR !\r\n\r\nCould not locate that file !\r\n"), std::string::npos)
          << O.Stderr;
    } else {
      EXPECT_EQ(O.Status, C.Code) << C.Errno;
      EXPECT_EQ(BlankPlace(O.Stdout), RunTimeError(C.Code)) << C.Errno;
      EXPECT_TRUE(O.Stderr.ends_with(std::string(": ") + MeaningOf(C.Code) + "\r\n")) << O.Stderr;
      EXPECT_EQ(O.Stderr.find("Could not locate"), std::string::npos) << O.Stderr;
    }
    EXPECT_FALSE(OutputExists()) << C.Errno;
  }
}

}  // namespace
}  // namespace faults
