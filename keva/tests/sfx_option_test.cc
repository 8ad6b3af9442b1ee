// keva --sfx: one command from any file to a self-extracting file, byte for
// byte what keva and then kevaexe make, with no KEVA file left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "keva/tests/test_util.h"

namespace keva::test {
namespace {

namespace fs = std::filesystem;

class SfxOptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(KEVAEXE_PATH) || !fs::exists(KEVASFX_PATH))
      GTEST_SKIP() << "programs not built";
  }
  RunResult Keva(std::vector<std::string> args) {
    args.insert(args.begin(), KEVA_PROGRAM);
    return test::Run(args, dir_.path());
  }
  std::string Path(const std::string& name) const { return dir_ / name; }
  /// The permission bits of a file, as stat gives them.
  mode_t Mode(const std::string& name) const {
    struct stat st = {};
    stat(Path(name).c_str(), &st);
    return st.st_mode & 07777;
  }

  TempDir dir_;
  Bytes data_ = TextBytes(60000, 41);
};

/// The mode a new executable gets: 0777 less the umask.
mode_t ExecutableMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0777 & ~mask;
}

TEST_F(SfxOptionTest, SameBytesAsKevaThenKevaexeAndTheFileRebuildsTheOriginal) {
  WriteFile(Path("report.pdf"), data_);
  for (const char* level : {"-1", "-6", "-9"}) {
    RunResult s = Keva({level, "-f", "--sfx", "report.pdf"});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err, "");
    EXPECT_FALSE(fs::exists(Path("report.pdf.kv"))) << "a KEVA file was left behind";
    EXPECT_EQ(Mode("report.exe"), ExecutableMode());

    ASSERT_EQ(Keva({level, "-f", "-o", "two.kv", "report.pdf"}).status, 0);
    ASSERT_EQ(test::Run({KEVAEXE_PATH, "two.kv", "two.exe"}, dir_.path()).status, 0);
    EXPECT_TRUE(ReadFile(Path("report.exe")) == ReadFile(Path("two.exe"))) << level;
  }
  fs::create_directory(Path("run"));
  RunResult x = test::Run({Path("report.exe")}, Path("run"), "y", /*noTerminal=*/true);
  EXPECT_EQ(x.status, 0) << x.err;
  EXPECT_TRUE(ReadFile(Path("run/report.pdf")) == data_);
}

TEST_F(SfxOptionTest, OutputNames) {
  struct Case {
    std::vector<std::string> args;
    std::string made;
  };
  fs::create_directory(Path("dir.d"));
  const Case cases[] = {
      {{"--sfx", "dir.d/report.pdf"}, "dir.d/report.exe"},
      {{"--sfx", "dir.d/a.tar.gz"}, "dir.d/a.tar.exe"},
      {{"--sfx", "dir.d/notes"}, "dir.d/notes.exe"},
      {{"--sfx", ".profile"}, ".profile.exe"},
      {{"--sfx=linux", "-o", "chosen", "dir.d/notes"}, "chosen"},
  };
  for (const Case& c : cases) {
    WriteFile(Path(c.args.back()), data_);
    RunResult r = Keva(c.args);
    EXPECT_EQ(r.status, 0) << c.made << r.err;
    EXPECT_TRUE(fs::exists(Path(c.made))) << c.made;
  }
  // -c writes the same bytes to standard output.
  RunResult c = Keva({"--sfx", "-c", "dir.d/notes"});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_TRUE(Bytes(c.out.begin(), c.out.end()) == ReadFile(Path("chosen")));
}

TEST_F(SfxOptionTest, AnExistingOutputNeedsForceAndBecomesExecutable) {
  WriteFile(Path("a.txt"), data_);
  WriteFile(Path("a.exe"), {'o', 'l', 'd'});
  chmod(Path("a.exe").c_str(), 0600);
  RunResult r = Keva({"--sfx", "a.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "keva: a.exe: already exists; use -f to replace it\n");
  EXPECT_EQ(ReadFile(Path("a.exe")).size(), 3u);

  RunResult f = Keva({"--sfx", "-f", "a.txt"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(Mode("a.exe"), ExecutableMode());
  EXPECT_GT(ReadFile(Path("a.exe")).size(), fs::file_size(KEVASFX_PATH));

  // A file whose own name ends in .exe would be its own output.
  RunResult self = Keva({"--sfx", "-f", "a.exe"});
  EXPECT_EQ(self.status, 1);
  EXPECT_EQ(self.err, "keva: a.exe: is the input file itself\n");
}

// A file for Windows or DOS records no name those systems would change or
// misread; the self-extractor's own rule says which (format/recordedname.h).
TEST_F(SfxOptionTest, FilesForWindowsAndDosRecordNoNameThoseSystemsWouldChange) {
  WriteFile(Path("a.txt"), data_);
  fs::create_directories(Path("tree/windows"));
  fs::create_directories(Path("tree/dos"));
  fs::copy_file(KEVA_PROGRAM, Path("tree/keva"));
  WriteFile(Path("tree/windows/kevasfx.exe"), Bytes{0x4D, 0x5A});
  WriteFile(Path("tree/dos/KEVASFX.EXE"), Bytes{0x4D, 0x5A});
  struct Case {
    std::string name, why;
  } cases[] = {
      {"ab:c", "Windows and DOS read its colon as a drive or a stream"},
      {"f.txt:stream", "Windows and DOS read its colon as a drive or a stream"},
      {"file.", "Windows and DOS drop the dot or blank that ends a part of it"},
      {"file ", "Windows and DOS drop the dot or blank that ends a part of it"},
      {"con.txt", "it is a device's name on Windows and DOS"},
      {"LPT1", "it is a device's name on Windows and DOS"},
      {"ok.txt", ""},
  };
  for (const char* target : {"--sfx=windows", "--sfx=dos"})
    for (const Case& c : cases) {
      RunResult r = test::Run(
          {Path("tree/keva"), target, "-f", "-N", c.name, "-o", "a.exe", "a.txt"}, dir_.path());
      EXPECT_EQ(r.status, c.why.empty() ? 0 : 1) << target << " " << c.name;
      if (!c.why.empty()) {
        EXPECT_EQ(r.err, "keva: a.txt: a self-extractor would refuse the name '" + c.name +
                             "': " + c.why + "; give another with -N NAME\n");
      }
      EXPECT_EQ(fs::exists(Path("a.exe")), c.why.empty()) << target << " " << c.name;
      fs::remove(Path("a.exe"));
    }
}

TEST_F(SfxOptionTest, TheStoredSelfExtractorComesFromBesideTheProgramOrTheInstallTree) {
  WriteFile(Path("a.txt"), data_);
  fs::create_directories(Path("tree/bin"));
  fs::create_directories(Path("tree/lib/kevaexe"));
  fs::copy_file(KEVA_PROGRAM, Path("tree/bin/keva"));
  const std::string keva = Path("tree/bin/keva");
  // Without one, every target names the places it looked, and nothing is written.
  struct Case {
    std::string option, file;
  };
  const Case cases[] = {
      {"--sfx", "kevasfx"},
      {"--sfx=windows", "windows/kevasfx.exe"},
      {"--sfx=dos", "dos/KEVASFX.EXE"},
  };
  for (const Case& c : cases) {
    RunResult r = test::Run({keva, c.option, "a.txt"}, dir_.path());
    EXPECT_EQ(r.status, 1) << c.option;
    std::string target = c.option == "--sfx" ? "linux" : c.option.substr(6);
    EXPECT_EQ(r.err, "keva: no stored self-extractor for " + target + "; looked for\n  " +
                         Path("tree/bin/" + c.file) + ": No such file or directory\n  " +
                         Path("tree/bin/../lib/kevaexe/" + c.file) +
                         ": No such file or directory\n");
  }
  EXPECT_FALSE(fs::exists(Path("a.exe")));

  fs::copy_file(KEVASFX_PATH, Path("tree/lib/kevaexe/kevasfx"));
  RunResult r = test::Run({keva, "--sfx", "a.txt"}, dir_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  Bytes made = ReadFile(Path("a.exe")), stub = ReadFile(KEVASFX_PATH);
  ASSERT_GT(made.size(), stub.size());
  EXPECT_TRUE(Bytes(made.begin(), made.begin() + stub.size()) == stub);
}

}  // namespace
// keva -l, -t and -d read a self-extracting file of every target that is
// built: the KEVA data behind the stored program, found by its length stamp
// (Linux, Windows) or the length its MZ header loads (DOS). A stored program
// with nothing behind it stays no KEVA file.
TEST_F(SfxOptionTest, ListTestAndDecodeReadASelfExtractingFileOfEveryTarget) {
  WriteFile(Path("report.pdf"), data_);
  ASSERT_EQ(Keva({"-o", "plain.kv", "report.pdf"}).status, 0);
  const std::string KevaSize = std::to_string(fs::file_size(Path("plain.kv")));
  int Targets = 0;
  for (const char* target : {"--sfx", "--sfx=windows", "--sfx=dos"}) {
    SCOPED_TRACE(target);
    RunResult made = Keva({target, "-o", "made.exe", "-f", "report.pdf"});
    if (made.status != 0) continue;  // not built here
    ++Targets;
    RunResult l = Keva({"-l", "made.exe"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_NE(l.out.find(" " + KevaSize + " "), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("yes  report.pdf"), std::string::npos) << l.out;
    EXPECT_EQ(Keva({"-t", "made.exe"}).status, 0);
    fs::remove(Path("report.pdf"));
    RunResult d = Keva({"-d", "made.exe"});
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_TRUE(ReadFile(Path("report.pdf")) == data_);
  }
  EXPECT_GE(Targets, 1);
  RunResult bare = test::Run({KEVA_PROGRAM, "-l", KEVASFX_PATH}, dir_.path());
  EXPECT_EQ(bare.status, 1);
  EXPECT_NE(bare.err.find("not a KEVA file"), std::string::npos) << bare.err;
}

}  // namespace keva::test
