// keva on a real terminal (libvterm as the screen): the progress line, shown
// for work longer than a moment and gone when it is done, and compressed data
// never read from or written to the terminal.
#include <gtest/gtest.h>

#include "keva/tests/test_util.h"
#include "tests/harness/term.h"

namespace keva::test {
namespace {

using term::Millis;

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(dir_ / "big", TextBytes(12 << 20, 41)); }
  /// keva with its standard error on the terminal.
  term::Options OnTerminal(const std::string& args) {
    return term::Options{
        .Argv = term::Shell(std::string("exec '") + KEVA_PROGRAM + "' " + args + " 2>/dev/tty"),
        .Dir = dir_.path()};
  }
  TempDir dir_;
};

TEST_F(TerminalTest, ShownWhileWorkingAndClearedAtTheEnd) {
  term::Session t(OnTerminal("-9 big"));
  ASSERT_TRUE(t.WaitFor("keva: big: ", Millis(60000)));
  EXPECT_NE(t.Trimmed(t.Cursor().Row).find('%'), std::string::npos) << t.Dump();
  EXPECT_EQ(t.Wait(Millis(120000)), term::Exited(0));
  EXPECT_EQ(t.Text(), "") << t.Dump();
}

TEST_F(TerminalTest, QuietShowsNothing) {
  term::Session t(OnTerminal("-9 -q big"));
  // Look at the screen while the work goes on, past the moment progress would start.
  for (int i = 0; i < 15; ++i) {
    t.Pump(Millis(200));
    EXPECT_EQ(t.Text(), "") << t.Dump();
  }
  EXPECT_EQ(t.Wait(Millis(120000)), term::Exited(0));
  EXPECT_EQ(t.Text(), "") << t.Dump();
}

TEST_F(TerminalTest, NoCompressedDataFromOrToATerminal) {
  // keva -d reading the terminal, and keva -c writing to it, both refuse.
  term::Session in({.Argv = {KEVA_PROGRAM, "-d"}, .Dir = dir_.path()});
  EXPECT_EQ(in.Wait(), term::Exited(1));
  EXPECT_EQ(in.Stderr(), "keva: (stdin): compressed data not read from a terminal\n");
  term::Session out(
      {.Argv = term::Shell(std::string("exec '") + KEVA_PROGRAM + "' -c big >/dev/tty"),
       .Dir = dir_.path()});
  EXPECT_EQ(out.Wait(), term::Exited(1));
  EXPECT_EQ(out.Stderr(),
            "keva: (stdout): compressed data not written to a terminal; use -f to force\n");
  EXPECT_EQ(out.Text(), "") << out.Dump();
}

}  // namespace
}  // namespace keva::test
