// The self-extractor under failing file calls: a failure of a checked call
// ends it with the run-time error message on standard output and the code
// as its exit status. A failure before or at the creation of the output
// leaves nothing new on disk and shows nothing about the header; a failure
// while writing leaves exactly the bytes stored before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "selfextract/extract.h"
#include "tests/faults/error_table.h"
#include "tests/faults/fault_injection.h"
#include "tests/kevastream.h"

int ProgramMain(int Argc, char** Argv);  // selfextract/kevasfx.cc, built with -Dmain=ProgramMain

namespace faults {
namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;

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
    Bytes Keva = kevatest::Compress(Original, "out.dat");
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
  void ExpectPrefix(const Outcome& O, const std::string& What) const {
    ASSERT_TRUE(OutputExists()) << What;
    Bytes Out = kevatest::ReadFile(OutPath());
    EXPECT_EQ(Out.size(), O.OutputStored) << What;
    ASSERT_LT(Out.size(), Original.size()) << What;
    EXPECT_TRUE(std::equal(Out.begin(), Out.end(), Original.begin())) << What;
  }
  static void ExpectRunTimeError(const Outcome& O, int Code, const std::string& What) {
    EXPECT_EQ(O.Status, Code) << What;
    EXPECT_EQ(BlankPlace(O.Stdout), RunTimeError(Code)) << What;
    EXPECT_EQ(O.Stderr.find("done !"), std::string::npos) << What << O.Stderr;
  }

  std::string Root;
  Bytes Original;
};

TEST_F(SelfExtractorFaultTest, CreateFailsWithEveryCode) {
  for (const ErrnoCode& E : ErrorTable) {
    Outcome O = Extract({{Call::Open, Target::Output, 1, E.Errno}});
    ExpectRunTimeError(O, E.Code, E.Name);
    EXPECT_EQ(O.Stderr.find("Decompressing"), std::string::npos) << E.Name;
    EXPECT_FALSE(OutputExists()) << E.Name;
  }
}

TEST_F(SelfExtractorFaultTest, WriteFailsWithEveryCode) {
  for (const ErrnoCode& E : ErrorTable) {
    fs::remove(OutPath());
    Outcome O = Extract({{Call::Write, Target::Output, 2, E.Errno}});
    ExpectRunTimeError(O, E.Code, E.Name);
    EXPECT_NE(O.Stderr.find("Decompressing"), std::string::npos) << E.Name;
    ExpectPrefix(O, E.Name);
  }
}

// A file that stands under the recorded name stays as it was when the
// creation fails, and a link there stays a link when it cannot be removed.
TEST_F(SelfExtractorFaultTest, FailedCreateLeavesWhatStoodThere) {
  kevatest::WriteFile(OutPath(), {'o', 'l', 'd'});
  Outcome O = Extract({{Call::Open, Target::Output, 1, EROFS}});
  ExpectRunTimeError(O, 5, "existing file");
  EXPECT_TRUE(kevatest::ReadFile(OutPath()) == Bytes({'o', 'l', 'd'}));

  fs::remove(OutPath());
  fs::create_symlink(Root + "/elsewhere", OutPath());
  O = Extract({{Call::Unlink, Target::Output, 1, EPERM}});
  ExpectRunTimeError(O, 5, "link");
  EXPECT_TRUE(fs::is_symlink(OutPath()));
  EXPECT_FALSE(fs::exists(Root + "/elsewhere"));

  // The link is removed, then the new file cannot be made: neither stays,
  // and the file the link named is not touched.
  kevatest::WriteFile(Root + "/elsewhere", {'t'});
  O = Extract({{Call::Open, Target::Output, 2, EACCES}});
  ExpectRunTimeError(O, 5, "link removed");
  EXPECT_FALSE(OutputExists());
  EXPECT_TRUE(kevatest::ReadFile(Root + "/elsewhere") == Bytes({'t'}));
}

// The other checked calls on the way, and what stays on disk.
TEST_F(SelfExtractorFaultTest, FailuresOnTheWay) {
  struct Case {
    const char* What;
    std::vector<Fault> Faults;
    int Code;
    bool Created;  // whether the output exists afterwards (holding a prefix)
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
  };
  for (const Case& C : Cases) {
    fs::remove(OutPath());
    Outcome O = Extract(C.Faults);
    ExpectRunTimeError(O, C.Code, C.What);
    if (C.Created) {
      ExpectPrefix(O, C.What);
    } else {
      EXPECT_FALSE(OutputExists()) << C.What;
      EXPECT_EQ(O.Stderr.find("Decompressing"), std::string::npos) << C.What;
    }
  }
}

// The last write is the one at the very end, after the progress line has
// been cleared: it fails before "done !" is shown, and everything before it
// stays.
TEST_F(SelfExtractorFaultTest, LastWriteFails) {
  Outcome Clean = Extract({});
  ASSERT_EQ(Clean.Status, 0);
  int Last = Clean.Count(Call::Write, Target::Output);
  ASSERT_GT(Last, 2);
  fs::remove(OutPath());
  Outcome O = Extract({{Call::Write, Target::Output, Last, EIO}});
  ExpectRunTimeError(O, 162, "last write");
  ExpectPrefix(O, "last write");
  EXPECT_GT(O.OutputStored, 0u);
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
}

}  // namespace
}  // namespace faults
