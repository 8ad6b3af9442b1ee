// The keva program as a user runs it: files in a temporary directory, exit
// statuses and the exact messages on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "keva/tests/cli_fixture.h"

namespace keva::test {
namespace {

namespace fs = std::filesystem;

TEST_F(CliTest, CompressKeepsInputAndDecompressRebuildsIt) {
  fs::create_directory(Path("sub"));
  WriteFile(Path("sub/a.txt"), text_);
  RunResult c = Keva({"sub/a.txt"});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.err, "");
  EXPECT_TRUE(Exists("sub/a.txt"));
  Decoded d = DecodeBytes(ReadFile(Path("sub/a.txt.kv")));
  EXPECT_EQ(d.header.name, "a.txt");  // the base name, not the path
  EXPECT_TRUE(d.out == text_);

  // -d rebuilds under the recorded name in the current directory.
  RunResult x = Keva({"-d", "sub/a.txt.kv"});
  EXPECT_EQ(x.status, 0) << x.err;
  EXPECT_TRUE(ReadFile(Path("a.txt")) == text_);
  RunResult t = Keva({"-t", "sub/a.txt.kv"});
  EXPECT_EQ(t.status, 0) << t.err;
}

TEST_F(CliTest, EveryLevelRoundTrips) {
  WriteFile(Path("a"), text_);
  for (int level = 1; level <= 9; ++level) {
    std::string out = "a" + std::to_string(level) + ".kv";
    RunResult c = Keva({"-" + std::to_string(level), "-o", out, "a"});
    ASSERT_EQ(c.status, 0) << c.err;
    RunResult d = Keva({"-dc", out});
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out, Str(text_)) << "level " << level;
  }
}

TEST_F(CliTest, StandardInputToStandardOutput) {
  // Without FILE: from a pipe, at the default and the top level (which reads twice).
  for (const char* level : {"-6", "-9"}) {
    RunResult c = Keva({level}, Str(text_));
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.err,
              "keva: (stdin): warning: no name recorded (give one with -N NAME): a "
              "self-extracting file sends the data to its standard output\n");
    Decoded d = DecodeBytes(FromStr(c.out));
    EXPECT_EQ(d.header.name, "");
    EXPECT_TRUE(d.out == text_) << level;
  }
  RunResult named = Keva({"-N", "t.txt", "-"}, Str(text_));
  EXPECT_EQ(named.err, "");
  EXPECT_EQ(DecodeBytes(FromStr(named.out)).header.name, "t.txt");
  // -d, -t and -l read a KEVA file from a pipe too.
  RunResult d = Keva({"-d"}, named.out);
  EXPECT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(d.out, Str(text_));
  EXPECT_EQ(Keva({"-t", "-"}, named.out).status, 0);
  RunResult l = Keva({"-l"}, named.out);
  EXPECT_NE(l.out.find(" " + std::to_string(named.out.size()) + " "), std::string::npos) << l.out;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 0);
  // A pipe is spooled in $TMPDIR, and leaves nothing there.
  fs::create_directory(Path("spool"));
  RunResult spooled =
      test::Run({"/usr/bin/env", "TMPDIR=" + Path("spool"), KEVA_PROGRAM, "-N", "t.txt"},
                dir_.path(), Str(text_));
  EXPECT_EQ(spooled.status, 0) << spooled.err;
  EXPECT_EQ(spooled.out, named.out);
  EXPECT_TRUE(fs::is_empty(Path("spool")));
  RunResult missing =
      test::Run({"/usr/bin/env", "TMPDIR=" + Path("none"), KEVA_PROGRAM, "-N", "t.txt"},
                dir_.path(), Str(text_));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "keva: (stdin): cannot make a temporary file: No such file or directory\n");
}

TEST_F(CliTest, DecodesTheHandMadeSample) {
  // samples/hej.kv was made by hand, not by keva: an independent check of the decoder.
  RunResult r = Keva({"-dc", std::string(KEVA_SOURCE_DIR) + "/samples/hej.kv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Hej!", 0), 0u) << r.out;
  RunResult l = Keva({"-l", std::string(KEVA_SOURCE_DIR) + "/samples/hej.kv"});
  EXPECT_NE(l.out.find(std::to_string(r.out.size()) + " "), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("  hej.txt\n"), std::string::npos) << l.out;
}

TEST_F(CliTest, ExistingOutputNeedsForce) {
  WriteFile(Path("a"), text_);
  WriteFile(Path("a.kv"), FromStr("old"));
  RunResult c = Keva({"a"});
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.err, "keva: a.kv: already exists; use -f to replace it\n");
  EXPECT_EQ(Str(ReadFile(Path("a.kv"))), "old");
  RunResult f = Keva({"-f", "a"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_TRUE(DecodeBytes(ReadFile(Path("a.kv"))).out == text_);

  // The same for -d and the recorded name.
  WriteFile(Path("b"), FromStr("older"));
  ASSERT_EQ(Keva({"-N", "b", "-o", "b.kv", "a"}).status, 0);
  RunResult d = Keva({"-d", "b.kv"});
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.err, "keva: b: already exists; use -f to replace it\n");
  EXPECT_EQ(Keva({"-d", "-f", "b.kv"}).status, 0);
  EXPECT_TRUE(ReadFile(Path("b")) == text_);
}

TEST_F(CliTest, MissingInputFailsButOtherFilesGoOn) {
  WriteFile(Path("a"), text_);
  RunResult r = Keva({"nope", "a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "keva: nope: No such file or directory\n");
  EXPECT_TRUE(Exists("a.kv"));
  // A folder is packed, but "." gives no name to write it under.
  RunResult dir = Keva({"."});
  EXPECT_EQ(dir.status, 1);
  EXPECT_EQ(dir.err, "keva: .: name the file to write with -o OUT\n");
}

TEST_F(CliTest, UnreadableInput) {
  WriteFile(Path("secret"), text_);
  chmod(Path("secret").c_str(), 0);
  std::vector<std::string> args = {KEVA_PROGRAM, "secret"};
  if (geteuid() == 0) {
    // Root reads any file: run keva as nobody so that permissions apply.
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to drop root";
    chmod(dir_.path().c_str(), 0777);
    args.insert(args.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  RunResult r = test::Run(args, dir_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "keva: secret: Permission denied\n");
  EXPECT_FALSE(Exists("secret.kv"));
}

TEST_F(CliTest, StdoutToAPipe) {
  WriteFile(Path("a"), text_);
  RunResult r = Keva({"-c", "a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Exists("a.kv"));
  EXPECT_TRUE(DecodeBytes(FromStr(r.out)).out == text_);
}

TEST_F(CliTest, DamagedFiles) {
  WriteFile(Path("a"), text_);
  ASSERT_EQ(Keva({"a"}).status, 0);
  Bytes kv = ReadFile(Path("a.kv"));
  WriteFile(Path("cut.kv"), Bytes(kv.begin(), kv.begin() + kv.size() / 2));
  WriteFile(Path("head.kv"), Bytes(kv.begin(), kv.begin() + 6));
  WriteFile(Path("other.kv"), text_);
  Bytes far = MakeKeva(10, 2, {0x80, 0x0F, 0xFF}, "far");  // a reference before the file's start
  WriteFile(Path("far.kv"), far);
  struct Case {
    std::string file, err;
  };
  const Case cases[] = {
      {"cut.kv", "keva: cut.kv: damaged: the data ends after "},
      {"head.kv", "keva: head.kv: damaged: the file ends inside the header\n"},
      {"other.kv", "keva: other.kv: not a KEVA file\n"},
      {"far.kv",
       "keva: far.kv: damaged: a reference points outside the history window after 0 bytes\n"},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"-d", "-t"}) {
      RunResult r = Keva({mode, "-f", c.file});
      EXPECT_EQ(r.status, 1) << c.file << " " << mode;
      EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << mode;
    }
  }
  // A cut file names how far it got, and leaves no partial output behind.
  RunResult r = Keva({"-d", "-f", "cut.kv"});
  EXPECT_NE(r.err.find(" of 100000 bytes\n"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists("far"));
  EXPECT_TRUE(ReadFile(Path("a")) == text_);  // the failed -d -f left the name as it was
  fs::remove(Path("a"));
  EXPECT_EQ(Keva({"-d", "cut.kv"}).status, 1);
  EXPECT_FALSE(Exists("a"));
  EXPECT_FALSE(HasTemporaryFile());
}

// -f replaces what stands at the name, never writing through it: a symbolic
// link and a hard link keep what they lead to. -d never makes a file through
// a folder of the recorded name that is a symbolic link. A symbolic link
// named with -o is the user's own: its target is replaced, the link stays.
TEST_F(CliTest, OutputsNeverGoThroughLinks) {
  WriteFile(Path("a"), text_);
  WriteFile(Path("target"), FromStr("keep me"));
  fs::create_symlink(Path("target"), Path("a.kv"));
  ASSERT_EQ(Keva({"-f", "a"}).status, 0);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path("a.kv"))));
  fs::create_hard_link(Path("target"), Path("hard.kv"));
  ASSERT_EQ(Keva({"-f", "-o", "hard.kv", "a"}).status, 0);
  EXPECT_TRUE(DecodeBytes(ReadFile(Path("hard.kv"))).out == text_);
  EXPECT_EQ(Str(ReadFile(Path("target"))), "keep me");
  fs::create_symlink("target", Path("mine.kv"));
  ASSERT_EQ(Keva({"-f", "-o", "mine.kv", "a"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("mine.kv"))));
  EXPECT_TRUE(DecodeBytes(ReadFile(Path("target"))).out == text_);

  fs::create_directory(Path("real"));
  fs::create_directory_symlink(Path("real"), Path("ln"));
  WriteFile(Path("x.kv"), MakeKeva(1, 2, {0x00, 'z'}, "ln/x"));
  RunResult r = Keva({"-d", "x.kv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "keva: ln/x: a folder of the name is a symbolic link; nothing written\n");
  EXPECT_TRUE(fs::is_empty(Path("real")));
  EXPECT_FALSE(HasTemporaryFile());
}

// A file size limit makes the write fail, and memory running out ends the
// run; either way nothing is left behind.
TEST_F(CliTest, LimitsEndTheRunCleanly) {
  WriteFile(Path("a"), TextBytes(3 << 20, 21));
  const std::string program = KEVA_PROGRAM;
  struct Case {
    std::string limit, err;
  } cases[] = {
    {"ulimit -f 8", "keva: out.kv: write error: File too large\n"},
#if !defined(__SANITIZE_ADDRESS__)  // the address sanitizer needs far more address space
    {"ulimit -v 8000", "keva: a: out of memory; nothing written\n"},
#endif
  };
  for (const Case& c : cases) {
    RunResult r = test::Run({"/bin/sh", "-c", c.limit + "; exec '" + program + "' -9 -o out.kv a"},
                            dir_.path());
    EXPECT_EQ(r.status, 1) << c.limit;
    EXPECT_EQ(r.err, c.err) << c.limit;
    EXPECT_FALSE(Exists("out.kv")) << c.limit;
    EXPECT_FALSE(HasTemporaryFile()) << c.limit;
  }
}

// Names in messages are masked as the self-extractor masks them on its
// screen (written here as \xHH escapes); text in UTF-8 stays as it is.
TEST_F(CliTest, NamesInMessagesAreMasked) {
  WriteFile(Path("a"), FromStr("x"));
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"привет", "привет"},
      {"\x9b"
       "2J",
       "\\x9B2J"},
      {"\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},
      {"bad\xff", "bad\\xFF"},
      {"txt\xe2\x80\xae"
       "exe",
       "txt\\xE2\\x80\\xAEexe"},                      // turns the text around
      {std::string(100, 'c'), std::string(79, 'c')},  // as it is made
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Keva({"-f", "-N", c.name, "-o", "n.kv", "a"}).status, 0);
    RunResult l = Keva({"-l", "n.kv"});
    EXPECT_NE(l.out.find("  " + c.shown + "\n"), std::string::npos) << l.out;
  }
}

TEST_F(CliTest, UsageErrors) {
  WriteFile(Path("a"), text_);
  WriteFile(Path("b"), text_);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-x", "a"}, "keva: unknown option -x\n"},
      {{"--frobnicate", "a"}, "keva: unknown option --frobnicate\n"},
      {{"-c", "-o", "x", "a"}, "keva: -c and -o cannot be used together\n"},
      {{"-c", "a", "b"}, "keva: -c takes a single input file\n"},
      {{"-o", "x", "a", "b"}, "keva: -o takes a single input file\n"},
      {{"a", "-o"}, "keva: option -o needs a value\n"},
      {{"-10", "a"}, "keva: invalid level -10: levels are 1 to 9\n"},
      {{"-0", "a"}, "keva: invalid level -0: levels are 1 to 9\n"},
      {{"-v19f", "a"}, "keva: invalid level -19: levels are 1 to 9\n"},
      {{"--sfx=mac", "a"},
       "keva: unknown target 'mac' for --sfx: linux, linux-arm64, linux-riscv64, linux-x86_64, "
       "windows, dos\n"},
      {{"-T", "x", "a"}, "keva: invalid thread count -T x: a number, 0 for every processor\n"},
      {{"a", "-T"}, "keva: option -T needs a value\n"},
      {{"--sfx", "-t", "a"},
       "keva: --sfx makes self-extracting files: it cannot be used with -d, -t or -l\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Keva(c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err, c.err + "Try 'keva -h' for help.\n");
  }
  EXPECT_FALSE(Exists("a.kv"));
  EXPECT_FALSE(Exists("x"));
}

TEST_F(CliTest, HelpNamesEveryOptionAndVersion) {
  RunResult h = Keva({"-h"});
  EXPECT_EQ(h.status, 0);
  for (const char* opt : {"-1 .. -9", "-c,", "-o,", "-N,", "-f,", "-k,", "-d,", "-t,", "-l,", "-q,",
                          "-v,", "-h,", "-V,", "--help", "--version", "--no-record"})
    EXPECT_NE(h.out.find(opt), std::string::npos) << opt;
  EXPECT_EQ(Keva({"--help"}).out, h.out);
  RunResult v = Keva({"-V"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("keva ", 0), 0u) << v.out;
}

TEST_F(CliTest, ListShowsNameSizesRatioMinLenAndRecord) {
  WriteFile(Path("a"), Bytes(200000, 'a'));
  WriteFile(Path("e"), {});
  ASSERT_EQ(Keva({"-9", "-N", "long\x01name", "a", "-o", "a.kv"}).status, 0);
  ASSERT_EQ(Keva({"e"}).status, 0);
  ASSERT_EQ(Keva({"--no-record", "-o", "n.kv", "e"}).status, 0);
  uintmax_t kvSize = fs::file_size(Path("a.kv"));
  char want[768];
  // One file: its line under the titles, an empty original without a ratio
  // (its file: header (10), the flag byte, the record (52); without the record, 10).
  const char* title = "    original         keva   ratio MinLen record  name\n";
  snprintf(want, sizeof want, "%s%12d %12ju %6.1f%% %6d %6s  %s\n", title, 200000, kvSize,
           100.0 * kvSize / 200000, 134, "yes", "long\\x01name");
  RunResult l = Keva({"-l", "a.kv"});
  EXPECT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(l.out, want);
  snprintf(want, sizeof want, "%s%12d %12d %7s %6d %6s  %s\n", title, 0, 63, "-", 2, "yes", "e");
  EXPECT_EQ(Keva({"-l", "e.kv"}).out, want);
  snprintf(want, sizeof want, "%s%12d %12d %7s %6d %6s  %s\n", title, 0, 10, "-", 2, "no", "e");
  EXPECT_EQ(Keva({"-l", "n.kv"}).out, want);
  // From a pipe the same, read to the end.
  RunResult p = Keva({"-l"}, Str(ReadFile(Path("a.kv"))));
  EXPECT_NE(p.out.find(" 134    yes  long"), std::string::npos) << p.out;

  // Of several files each line names its KEVA file, and a totals line ends the list;
  // a file that fails is left out of both.
  RunResult s = Keva({"-l", "a.kv", "nope.kv", "e.kv"});
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.err, "keva: nope.kv: No such file or directory\n");
  snprintf(want, sizeof want,
           "%12s %12s %7s %6s %6s  %-20s  %s\n%12d %12ju %6.1f%% %6d %6s  %-20s  %s\n"
           "%12d %12d %7s %6d %6s  %-20s  %s\n%12d %12ju %6.1f%% %6s %6s  %s\n",
           "original", "keva", "ratio", "MinLen", "record", "file", "name", 200000, kvSize,
           100.0 * kvSize / 200000, 134, "yes", "a.kv", "long\\x01name", 0, 63, "-", 2, "yes",
           "e.kv", "e", 200000, kvSize + 63, 100.0 * (kvSize + 63) / 200000, "", "", "(totals)");
  EXPECT_EQ(s.out, want);
}

TEST_F(CliTest, RecordedNames) {
  WriteFile(Path("a"), text_);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  std::string longName(256, 'n');
  const Case cases[] = {
      {{"-N", longName, "a"}, 1, "keva: a: the name given with -N is longer than 255 bytes\n"},
      {{"-N", "../up", "a"},
       1,
       "keva: a: a self-extractor would refuse the name '../up': it has a '..' component; give "
       "another with -N NAME\n"},
      {{"-N", "/etc/x", "a"},
       1,
       "keva: a: a self-extractor would refuse the name '/etc/x': it is an absolute path; give "
       "another with -N NAME\n"},
      // Names under which no self-extractor makes a file.
      {{"-N", "", "-o", "empty.kv", "a"},
       0,
       "keva: a: warning: no name recorded (give one with -N NAME): a self-extracting file sends "
       "the data to its standard output\n"},
      {{"-N", ".", "a"},
       1,
       "keva: a: a self-extractor would refuse the name '.': it names a folder, not a file; give "
       "another with -N NAME\n"},
      {{"-N", "a/", "a"},
       1,
       "keva: a: a self-extractor would refuse the name 'a/': it names a folder, not a file; give "
       "another with -N NAME\n"},
      // Windows' and DOS's names count only for their self-extracting files.
      {{"-N", "ab:c", "-o", "colon.kv", "a"}, 0, ""},
      {{"-N", std::string(255, 'm'), "-o", "ok.kv", "a"},
       0,
       "keva: a: warning: a self-extracting file creates the file under the first 79 bytes of "
       "its name\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Keva(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(DecodeBytes(ReadFile(Path("ok.kv"))).header.name, std::string(255, 'm'));
  // -d creates what a self-extractor creates: the first 79 bytes, up to a byte 0.
  EXPECT_EQ(Keva({"-d", "ok.kv"}).status, 0);
  EXPECT_TRUE(ReadFile(Path(std::string(79, 'm'))) == text_);
  WriteFile(Path("nul.kv"), MakeKeva(1, 2, {0x00, 'z'}, std::string("cut\0here", 8)));
  EXPECT_EQ(Keva({"-d", "nul.kv"}).status, 0);
  EXPECT_EQ(Str(ReadFile(Path("cut"))), "z");
}

TEST_F(CliTest, UnsafeRecordedNamesAreNotCreated) {
  struct Case {
    std::string name, err;
  };
  const Case cases[] = {
      {"../evil", "keva: x.kv: recorded name '../evil' refused: it has a '..' component\n"},
      {"a\\..\\evil",
       "keva: x.kv: recorded name 'a\\x5C..\\x5Cevil' refused: it has a '..' component\n"},
      {"/tmp/evil", "keva: x.kv: recorded name '/tmp/evil' refused: it is an absolute path\n"},
      {"C:evil", "keva: x.kv: recorded name 'C:evil' refused: it starts with a drive letter\n"},
      {"", "keva: x.kv: no file name is recorded; use -c or -o OUT\n"},
  };
  for (const Case& c : cases) {
    WriteFile(Path("x.kv"), MakeKeva(1, 2, {0x00, 'z'}, c.name));
    RunResult r = Keva({"-d", "x.kv"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err);
    // -c and -o do not use the recorded name.
    RunResult o = Keva({"-d", "-c", "x.kv"});
    EXPECT_EQ(o.out, "z");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(CliTest, OutputThatIsTheInputIsRefused) {
  WriteFile(Path("a"), text_);
  RunResult r = Keva({"-f", "-o", "a", "a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "keva: a: is the input file itself\n");
  EXPECT_TRUE(ReadFile(Path("a")) == text_);
}

TEST_F(CliTest, FourGibibytesAreRefused) {
  // A sparse file: nothing of it is read before the size is refused.
  int fd = creat(Path("huge").c_str(), 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(4) << 30), 0);
  close(fd);
  RunResult r = Keva({"huge"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "keva: huge: too large for the KEVA format (4 GiB or more)\n");
  EXPECT_FALSE(Exists("huge.kv"));
}

// Bytes after the integrity record, or after a stream without one, are
// ignored with a warning; the self-extractor says the first in the same words.
TEST_F(CliTest, TrailingBytesWarnUnlessQuiet) {
  WriteFile(Path("a"), text_);
  ASSERT_EQ(Keva({"a"}).status, 0);
  ASSERT_EQ(Keva({"--no-record", "-o", "plain.kv", "a"}).status, 0);
  struct Case {
    const char* file;
    std::string err;
  } cases[] = {
      {"a.kv", "keva: t.kv: warning: bytes after the integrity record are ignored\n"},
      {"plain.kv", "keva: t.kv: warning: bytes after the end of the data are ignored\n"},
  };
  for (const Case& c : cases) {
    Bytes kv = ReadFile(Path(c.file));
    kv.push_back(0x42);
    WriteFile(Path("t.kv"), kv);
    RunResult r = Keva({"-t", "t.kv"});
    EXPECT_EQ(r.status, 0) << c.file;
    EXPECT_EQ(r.err, c.err);
    RunResult q = Keva({"-tq", "t.kv"});
    EXPECT_EQ(q.status, 0) << c.file;
    EXPECT_EQ(q.err, "") << c.file;
  }
}

TEST_F(CliTest, NoProgressWhenStandardErrorIsNoTerminal) {
  // Long enough for progress to be due on a terminal.
  Bytes big = TextBytes(12 << 20, 12);
  WriteFile(Path("big"), big);
  RunResult r = Keva({"-9", "big"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, FullDevice) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  WriteFile(Path("a"), text_);
  ASSERT_EQ(Keva({"a"}).status, 0);
  const std::string program = KEVA_PROGRAM;
  struct Case {
    std::string script, err;
  };
  const Case cases[] = {
      // The output is named: it is what failed.
      {"-c a > /dev/full", "keva: (stdout): write error: No space left on device\n"},
      {"-dc a.kv > /dev/full", "keva: (stdout): write error: No space left on device\n"},
      // An existing device given with -f is written to, and never removed.
      {"-f -o /dev/full a", "keva: /dev/full: write error: No space left on device\n"},
  };
  for (const Case& c : cases) {
    RunResult r = test::Run({"/bin/sh", "-c", "exec '" + program + "' " + c.script}, dir_.path());
    EXPECT_EQ(r.status, 1) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
  }
  EXPECT_TRUE(fs::exists("/dev/full"));
}

TEST_F(CliTest, MemoryStaysBoundedWhateverTheInputSize) {
  // 96 MiB of zeros (a sparse file, quick to make and to read): a program
  // that held its input would need all of it.
  int fd = creat(Path("zeros").c_str(), 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(96) << 20), 0);
  close(fd);
  const long BoundKb = 32 * 1024;
  for (const char* level : {"-1", "-6", "-8"}) {
    RunResult c = Keva({level, "-f", "zeros"});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_LT(c.maxRssKb, BoundKb) << level;
  }
  RunResult t = Keva({"-t", "zeros.kv"});
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_LT(t.maxRssKb, BoundKb);
}

// Each signal that ends keva removes the file it was making; a signal that
// was ignored when keva started (nohup, trap '' HUP) stays ignored.
// Whether process pid holds a file open in folder other than its input: the
// new output, with a temporary name or none.
bool WritesIn(pid_t pid, const std::string& folder, const std::string& input) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::string target = fs::read_symlink(e.path(), ec).string();
    if (target.rfind(folder + "/", 0) == 0 && target != input) return true;
  }
  return false;
}

TEST_F(CliTest, SignalsRemoveThePartialOutput) {
  WriteFile(Path("big"), TextBytes(12 << 20, 13));
  const std::string program = KEVA_PROGRAM;
  struct Case {
    int sig;  // 0: SIGHUP, ignored at the start
    std::string option, output;
  };
  // -v changes nothing here: it only stands in for "no --sfx".
  const Case cases[] = {
      {SIGINT, "-v", "big.kv"},  {SIGTERM, "-v", "big.kv"},  {SIGQUIT, "-v", "big.kv"},
      {SIGUSR1, "-v", "big.kv"}, {SIGALRM, "-v", "big.kv"},  {SIGXCPU, "-v", "big.kv"},
      {SIGSEGV, "-v", "big.kv"}, {SIGABRT, "-v", "big.kv"},  {SIGBUS, "-v", "big.kv"},
      {SIGTRAP, "-v", "big.kv"}, {SIGRTMIN, "-v", "big.kv"}, {SIGINT, "--sfx", "big.exe"},
      {0, "-v", "big.kv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.sig ? strsignal(c.sig) : "SIGHUP ignored at the start") + (" " + c.option));
    std::string script = std::string(c.sig ? "" : "trap '' HUP; ") + "cd '" + dir_.path() +
                         "' && exec '" + program + "' -9 " + c.option + " big 2>/dev/null";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    bool writing = false;
    for (int i = 0; i < 1000 && !(writing = WritesIn(pid, dir_.path(), Path("big"))); ++i)
      usleep(10000);
    ASSERT_TRUE(writing) << "keva did not start writing";
    kill(pid, c.sig ? c.sig : SIGHUP);
    int status = 0;
    waitpid(pid, &status, 0);
    if (c.sig) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
      EXPECT_FALSE(Exists(c.output));
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_TRUE(DecodeBytes(ReadFile(Path(c.output))).out == ReadFile(Path("big")));
    }
    EXPECT_FALSE(HasTemporaryFile());
  }
}

}  // namespace
// Data that does not compress grows (9 bits for every literal): keva says
// so, unless -q; data that compresses, and a file too small to gain from
// anything, are not warned about.
TEST_F(CliTest, AKevaFileLargerThanItsOriginalIsWarnedAbout) {
  WriteFile(Path("noise.bin"), RandomBytes(100000, 7));
  WriteFile(Path("text.txt"), text_);
  WriteFile(Path("tiny"), FromStr("tiny"));
  RunResult r = Keva({"-k", "noise.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  double Grown =
      100.0 * static_cast<double>(std::filesystem::file_size(Path("noise.bin.kv"))) / 100000 - 100;
  char Expected[200];
  snprintf(Expected, sizeof Expected,
           "keva: noise.bin: warning: the KEVA file is %.1f%% larger; the data is probably "
           "compressed already\n",
           Grown);
  EXPECT_GT(Grown, 10.0);
  EXPECT_EQ(r.err, Expected);
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"-q", "-f", "noise.bin"}, {"text.txt"}, {"tiny"}}) {
    r = Keva(Args);
    EXPECT_EQ(r.status, 0) << Args.back();
    EXPECT_EQ(r.err, "") << Args.back();
  }
}

}  // namespace keva::test
