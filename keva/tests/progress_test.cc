// The progress line as a user sees it: on a terminal (libvterm as the
// screen) for work longer than a moment, gone when the work is done.
#include <gtest/gtest.h>

#include "test_util.h"
#include "tests/harness/term.h"

namespace keva::test {
namespace {

using term::Millis;

class ProgressTest : public ::testing::Test {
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

TEST_F(ProgressTest, ShownWhileWorkingAndClearedAtTheEnd) {
  term::Session t(OnTerminal("-9 big"));
  ASSERT_TRUE(t.WaitFor("keva: big: ", Millis(60000)));
  EXPECT_NE(t.Trimmed(t.Cursor().Row).find('%'), std::string::npos) << t.Dump();
  EXPECT_EQ(t.Wait(Millis(120000)), term::Exited(0));
  EXPECT_EQ(t.Text(), "") << t.Dump();
}

TEST_F(ProgressTest, QuietShowsNothing) {
  term::Session t(OnTerminal("-9 -q big"));
  // Look at the screen while the work goes on, past the moment progress would start.
  for (int i = 0; i < 15; ++i) {
    t.Pump(Millis(200));
    EXPECT_EQ(t.Text(), "") << t.Dump();
  }
  EXPECT_EQ(t.Wait(Millis(120000)), term::Exited(0));
  EXPECT_EQ(t.Text(), "") << t.Dump();
}

}  // namespace
}  // namespace keva::test
