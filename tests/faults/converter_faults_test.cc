// The converter under failing file calls: each failure of a checked call
// ends it with the run-time error message on standard output and the code
// as its exit status; the self-extracting file holds exactly the bytes
// that were stored before the failure, or does not exist when its creation
// failed; a failure in the existence test of the input is the "could not
// locate" message instead.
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
    Input = kevatest::Noise(300 * 1024 + 77, 12345);  // many times the file layer's 32 KiB write-behind buffer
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
  // The output holds the first Stored bytes of the whole file, nothing else.
  void ExpectPrefix(const Outcome& O, const std::string& What) const {
    ASSERT_TRUE(OutputExists()) << What;
    Bytes Out = Output();
    EXPECT_EQ(Out.size(), O.OutputStored) << What;
    ASSERT_LT(Out.size(), Whole.size()) << What;
    EXPECT_TRUE(std::equal(Out.begin(), Out.end(), Whole.begin())) << What;
  }

  std::string Root;
  Bytes Stored, Input, Whole;
};

const std::string Converting = "Converting [in.kv] to [out.exe]\r\n";

TEST_F(ConverterFaultTest, CreateFailsWithEveryCode) {
  std::vector<ErrnoCode> Rows(std::begin(ErrorTable), std::end(ErrorTable));
  Rows.push_back(Eloop);
  for (const ErrnoCode& E : Rows) {
    Outcome O = Convert({{Call::Open, Target::Output, 1, E.Errno}});
    EXPECT_EQ(O.Status, E.Code) << E.Name;
    EXPECT_EQ(BlankPlace(O.Stdout), RunTimeError(E.Code)) << E.Name;
    EXPECT_NE(O.Stderr.find(Converting), std::string::npos) << E.Name << O.Stderr;
    EXPECT_EQ(O.Stderr.find("Done !"), std::string::npos) << E.Name;
    EXPECT_FALSE(OutputExists()) << E.Name;
  }
}

TEST_F(ConverterFaultTest, FailedCreateLeavesAnExistingFileAlone) {
  kevatest::WriteFile(Root + "/work/out.exe", {'o', 'l', 'd'});
  Outcome O = Convert({{Call::Open, Target::Output, 1, EACCES}});
  EXPECT_EQ(O.Status, 5);
  EXPECT_TRUE(Output() == Bytes({'o', 'l', 'd'}));
}

// Every other checked call the converter makes, and what stays on disk.
TEST_F(ConverterFaultTest, FailuresDuringTheCopy) {
  enum class Disk { None, Prefix, Stored, Whole };
  struct Case {
    const char* What;
    std::vector<Fault> Faults;
    int Code;
    Disk Left;
  } Cases[] = {
      {"own file does not open", {{Call::Open, Target::Own, 1, EACCES}}, 5, Disk::None},
      {"own file cannot be positioned", {{Call::Seek, Target::Own, 1, EINVAL}}, 12, Disk::None},
      {"own file fails to read", {{Call::Read, Target::Own, 1, EIO}}, 162, Disk::Prefix},
      {"input does not open for the copy",
       {{Call::Open, Target::Input, 2, EMFILE}},
       4,
       Disk::Stored},
      {"input fails to read", {{Call::Read, Target::Input, 2, EIO}}, 162, Disk::Prefix},
      {"device full at the first write",
       {{Call::Write, Target::Output, 1, ENOSPC}},
       101,
       Disk::Prefix},
      {"a write comes up short, then the device is full",
       {{Call::Write, Target::Output, 3, 0, 100}, {Call::Write, Target::Output, 4, ENOSPC}},
       101,
       Disk::Prefix},
      {"a write stores nothing", {{Call::Write, Target::Output, 7, 0, 0}}, 101, Disk::Prefix},
      {"device error later in the copy",
       {{Call::Write, Target::Output, 9, EIO}},
       162,
       Disk::Prefix},
      {"output fails to close", {{Call::Close, Target::Output, 1, EIO}}, 162, Disk::Whole},
  };
  for (const Case& C : Cases) {
    fs::remove(Root + "/work/out.exe");
    Outcome O = Convert(C.Faults);
    EXPECT_EQ(O.Status, C.Code) << C.What;
    EXPECT_EQ(BlankPlace(O.Stdout), RunTimeError(C.Code)) << C.What;
    EXPECT_EQ(O.Stderr.find("Done !"), std::string::npos) << C.What;
    switch (C.Left) {
      case Disk::None:
        EXPECT_FALSE(OutputExists()) << C.What;
        break;
      case Disk::Prefix:
        ExpectPrefix(O, C.What);
        break;
      case Disk::Stored:
        EXPECT_TRUE(Output() == Stored) << C.What;
        break;
      case Disk::Whole:
        EXPECT_TRUE(Output() == Whole) << C.What;
        break;
    }
  }
}

// The last write, the one that sends the input's last bytes, fails: "Done !"
// is not shown and everything written before it stays.
TEST_F(ConverterFaultTest, LastWriteFails) {
  Outcome Clean = Convert({});
  ASSERT_EQ(Clean.Status, 0);
  int Last = Clean.Count(Call::Write, Target::Output);
  ASSERT_GT(Last, 2);
  fs::remove(Root + "/work/out.exe");
  Outcome O = Convert({{Call::Write, Target::Output, Last, ENOSPC}});
  EXPECT_EQ(O.Status, 101);
  EXPECT_EQ(BlankPlace(O.Stdout), RunTimeError(101));
  EXPECT_EQ(O.Stderr.find("Done !"), std::string::npos);
  ExpectPrefix(O, "last write");
  EXPECT_GT(O.OutputStored, Stored.size());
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

// The existence test runs unchecked: its failure is the converter's own
// message and status 1, and nothing is created.
TEST_F(ConverterFaultTest, InputThatDoesNotOpenIsNotLocated) {
  for (int Errno : {ENOENT, EACCES, EIO}) {
    Outcome O = Convert({{Call::Open, Target::Input, 1, Errno}});
    EXPECT_EQ(O.Status, 1) << Errno;
    EXPECT_EQ(O.Stdout, "") << Errno;
    EXPECT_NE(O.Stderr.find("ERROR !\r\n\r\nCould not locate that file !\r\n"), std::string::npos)
        << O.Stderr;
    EXPECT_FALSE(OutputExists()) << Errno;
  }
}

}  // namespace
}  // namespace faults
