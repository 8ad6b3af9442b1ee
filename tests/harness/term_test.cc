// The harness itself, shown on ordinary system programs: what a child writes
// to its terminal appears on the emulated screen, cursor requests are answered,
// keys and signals reach the child, its streams are captured apart, and a
// failing wait fails the test instead of hanging it.
#include "tests/harness/term.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <sstream>

namespace {

using term::Exited;
using term::KilledBy;
using term::Millis;
using term::Session;
using term::Shell;

// Scripts write their screen output to /dev/tty: their standard output is captured.
std::vector<std::string> OnTty(const std::string& PrintfFormat) {
  return Shell("printf '" + PrintfFormat + "' >/dev/tty");
}

TEST(TermHarnessTest, ScreenShowsLineEndsAndCursorMoves) {
  Session T({.Argv = OnTty("one\\r\\ntwo\\033[5;10HX")});
  EXPECT_EQ(T.Wait(), Exited(0));
  EXPECT_EQ(T.Line(1), "one" + std::string(77, ' '));  // trailing blanks kept
  EXPECT_EQ(T.Trimmed(2), "two");
  EXPECT_EQ(T.Line(5), std::string(9, ' ') + "X" + std::string(70, ' '));
  EXPECT_EQ(T.At(5, 10, 1), "X");
  EXPECT_EQ(T.Cursor(), (term::Pos{5, 11}));
  EXPECT_EQ(T.Text(), "one\ntwo\n\n\n         X");
}

TEST(TermHarnessTest, ScreenKeepsCellsThatAreNotRewritten) {
  struct Case {
    const char* Printf;
    const char* Row1;
  } Cases[] = {
      {"Working 50 %%\\rWorking 9 %%", "Working 9 %%"},  // one digit fewer: the old last cell stays
      {"abcdef\\b\\b\\033[K", "abcd"},                   // erase to the end of the line
      {"ab\\033[1;6Hz", "ab   z"},
      {"\\033[2;3Hq\\033[Hp", "p"},
  };
  for (const Case& C : Cases) {
    Session T({.Argv = OnTty(C.Printf)});
    EXPECT_EQ(T.Wait(), Exited(0)) << C.Printf;
    EXPECT_EQ(T.Trimmed(1), C.Row1) << C.Printf;
  }
}

TEST(TermHarnessTest, ScreenSizeReachesTheChildAndLinesWrapAtIt) {
  struct Case {
    int Rows, Cols;
    std::string Size;
  } Cases[] = {{25, 80, "25 80\n"}, {10, 40, "10 40\n"}};
  for (const Case& C : Cases) {
    // One line and five cells of zeros.
    Session T(
        {.Argv = Shell("stty size; printf '%0" + std::to_string(C.Cols + 5) + "d' 0 >/dev/tty"),
         .Rows = C.Rows,
         .Cols = C.Cols});
    EXPECT_EQ(T.Wait(), Exited(0));
    EXPECT_EQ(T.Stdout(), C.Size);
    EXPECT_EQ(T.Line(1), std::string(static_cast<size_t>(C.Cols), '0'));
    EXPECT_EQ(T.Trimmed(2), "00000");
  }
}

TEST(TermHarnessTest, CursorRequestIsAnsweredWithinAShortTimeOut) {
  // The reply is read with a time-out of 2 s, as a program reads it.
  Session T(
      {.Argv = Shell("stty -icanon -echo min 0 time 20; printf '\\033[3;7H\\033[6n' >/dev/tty;"
                     " dd bs=16 count=1 </dev/tty 2>/dev/null")});
  EXPECT_EQ(T.Wait(), Exited(0));
  EXPECT_EQ(T.Stdout(), "\x1b[3;7R");
  EXPECT_EQ(T.Cursor(), (term::Pos{3, 7}));
}

TEST(TermHarnessTest, StandardStreamsAreCapturedApartFromTheScreen) {
  Session T({.Argv = Shell("printf 'out\\0\\377\\r\\n'; printf err >&2; printf screen >/dev/tty")});
  EXPECT_EQ(T.Wait(), Exited(0));
  EXPECT_EQ(T.Stdout(), std::string("out\0\377\r\n", 7));
  EXPECT_EQ(T.Stderr(), "err");
  EXPECT_EQ(T.Text(), "screen");
}

TEST(TermHarnessTest, LargeOutputDoesNotBlockTheChild) {
  // Far more than a pipe or the terminal holds, on both.
  Session T(
      {.Argv = Shell("head -c 300000 /dev/zero; head -c 300030 /dev/zero | tr '\\0' x >/dev/tty")});
  EXPECT_EQ(T.Wait(), Exited(0));
  EXPECT_EQ(T.Stdout(), std::string(300000, '\0'));
  EXPECT_EQ(T.Line(24), std::string(80, 'x'));
  EXPECT_EQ(T.Trimmed(25), std::string(30, 'x'));
}

TEST(TermHarnessTest, TypedLineReachesTheChildAndIsEchoed) {
  Session T({.Argv = {"cat"}});
  T.Type("hello\r");
  ASSERT_TRUE(T.WaitFor("hello"));
  T.Type("\x04");  // end of input at the start of a line
  EXPECT_EQ(T.Wait(), Exited(0));
  EXPECT_EQ(T.Stdout(), "hello\n");
  EXPECT_EQ(T.Trimmed(1), "hello");
}

TEST(TermHarnessTest, TypedEscapeSequencesArriveAsRawBytes) {
  Session T({.Argv = Shell("stty -icanon -echo; printf ready >/dev/tty; od -An -tx1 -N5")});
  ASSERT_TRUE(T.WaitFor("ready"));
  T.Type("\x1b");
  T.Type("\x1b[Aq");
  EXPECT_EQ(T.Wait(), Exited(0));
  EXPECT_EQ(T.Stdout(), " 1b 1b 5b 41 71\n");
  EXPECT_EQ(T.Text(), "ready");  // not echoed
}

TEST(TermHarnessTest, EndIsReportedAsCodeOrSignal) {
  struct Case {
    std::vector<std::string> Argv;
    const char* Keys;  // typed after the start, or nullptr
    int Sig;           // sent after the start, or 0
    term::Status Want;
  } Cases[] = {
      {Shell("exit 3"), nullptr, 0, Exited(3)},
      {Shell("kill -TERM $$"), nullptr, 0, KilledBy(SIGTERM)},
      {{"sleep", "100"}, nullptr, SIGHUP, KilledBy(SIGHUP)},
      {{"sleep", "100"}, nullptr, SIGTERM, KilledBy(SIGTERM)},
      {{"cat"}, "\x03", 0, KilledBy(SIGINT)},  // Ctrl-C: the terminal raises SIGINT
      {{"sleep", "100"}, "\x03", 0, KilledBy(SIGINT)},
  };
  for (const Case& C : Cases) {
    Session T({.Argv = C.Argv});
    if (C.Keys) T.Type(C.Keys);
    if (C.Sig) T.Signal(C.Sig);
    EXPECT_EQ(T.Wait(), C.Want) << C.Argv.back();
  }
}

TEST(TermHarnessTest, WaitKillsAChildThatDoesNotEnd) {
  Session T({.Argv = {"sleep", "100"}});
  term::Status End;
  EXPECT_NONFATAL_FAILURE(End = T.Wait(Millis(200)), "did not end within 200 ms and was killed");
  EXPECT_TRUE(End.TimedOut);
  EXPECT_EQ(End.Signal, SIGKILL);
}

TEST(TermHarnessTest, FailedWaitForShowsTheScreen) {
  Session Running({.Argv = Shell("printf hello >/dev/tty; exec sleep 100")});
  ASSERT_TRUE(Running.WaitFor("hello"));
  EXPECT_NONFATAL_FAILURE(Running.WaitFor("bye", Millis(300)), "|hello     ");
  EXPECT_NONFATAL_FAILURE(Running.WaitFor("bye", Millis(300)), "\"bye\": timed out after 300 ms");

  Session Ended({.Argv = OnTty("hello")});
  EXPECT_NONFATAL_FAILURE(Ended.WaitFor("bye"), "\"bye\": the child ended");
}

TEST(TermHarnessTest, ProgramThatCannotStartFailsTheTest) {
  term::Status End;
  EXPECT_NONFATAL_FAILURE(
      {
        Session T({.Argv = {"/nonexistent/prog"}});
        End = T.Wait();
      },
      "cannot start /nonexistent/prog: exec: No such file or directory");
  EXPECT_EQ(End, Exited(127));
  auto StartInMissingDir = [] { Session({.Argv = {"true"}, .Dir = "/nonexistent"}).Wait(); };
  EXPECT_NONFATAL_FAILURE(StartInMissingDir(),
                          "cannot start true: chdir: No such file or directory");
}

TEST(TermHarnessTest, StandardInputAndControllingTerminalPerMode) {
  char Path[] = "/tmp/term_test_XXXXXX";
  int Fd = mkstemp(Path);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(write(Fd, "file", 4), 4);
  close(Fd);
  const std::string Script =
      "if [ -t 0 ]; then echo stdin=tty; else echo stdin=$(cat); fi;"
      " if (: </dev/tty) 2>/dev/null; then echo dev-tty; else echo no-tty; fi";
  struct Case {
    std::optional<std::string> Stdin;
    std::string StdinFile;
    bool NoTty;
    const char* Want;
  } Cases[] = {
      {std::nullopt, "", false, "stdin=tty\ndev-tty\n"},
      {"abc", "", false, "stdin=abc\ndev-tty\n"},
      {std::nullopt, Path, false, "stdin=file\ndev-tty\n"},
      {"abc", "", true, "stdin=abc\nno-tty\n"},
      {std::nullopt, "", true, "stdin=\nno-tty\n"},
  };
  for (const Case& C : Cases) {
    Session T(
        {.Argv = Shell(Script), .Stdin = C.Stdin, .StdinFile = C.StdinFile, .NoTty = C.NoTty});
    EXPECT_EQ(T.Wait(), Exited(0));
    EXPECT_EQ(T.Stdout(), C.Want);
    EXPECT_EQ(T.Modes().empty(), C.NoTty);
  }
  unlink(Path);
}

TEST(TermHarnessTest, WithoutTerminalMessagesStayOnStandardError) {
  Session T(
      {.Argv = Shell("printf 'to the screen' >/dev/tty || printf fallback >&2"), .NoTty = true});
  EXPECT_EQ(T.Wait(), Exited(0));
  EXPECT_TRUE(T.Stderr().ends_with("fallback")) << T.Stderr();
  EXPECT_EQ(T.Text(), "");
  EXPECT_NONFATAL_FAILURE(T.Type("x"), "no terminal");
}

TEST(TermHarnessTest, ShellShowsWhetherTheTerminalSettingsAreRestored) {
  struct Case {
    const char* Middle;
    bool Restored;
  } Cases[] = {
      {"stty -icanon -echo; stty icanon echo", true},
      {"stty -icanon -echo", false},
  };
  for (const Case& C : Cases) {
    Session T({.Argv = Shell(std::string("stty -g; ") + C.Middle + "; echo \"rc=$?\"; stty -g")});
    EXPECT_EQ(T.Wait(), Exited(0));
    std::istringstream Lines(T.Stdout());
    std::string Before, Rc, After;
    std::getline(Lines, Before);
    std::getline(Lines, Rc);
    std::getline(Lines, After);
    EXPECT_EQ(Rc, "rc=0");
    EXPECT_EQ(Before, T.StartModes());  // the harness spells the settings as stty -g does
    EXPECT_EQ(After, T.Modes());        // and still reads them after the end
    EXPECT_EQ(Before == After, C.Restored) << C.Middle;
    EXPECT_EQ(T.Modes() == T.StartModes(), C.Restored) << C.Middle;
  }
}

TEST(TermHarnessTest, FeedUntilCatchesIntermediateScreens) {
  Session T({.Argv = OnTty("Working 50 %%\\rWorking 9 %%\\r\\033[Kdone")});
  ASSERT_TRUE(T.FeedUntil("50 %"));
  EXPECT_EQ(T.Trimmed(1), "Working 50 %");
  ASSERT_TRUE(T.FeedUntil("9 %"));
  EXPECT_EQ(T.Trimmed(1), "Working 9 %%");
  EXPECT_EQ(T.Cursor(), (term::Pos{1, 12}));
  T.Resume();
  EXPECT_EQ(T.Wait(), Exited(0));
  EXPECT_EQ(T.Trimmed(1), "done");
}

TEST(TermHarnessTest, FeedUntilAnswersCursorRequestsBeforeTheBytes) {
  // The child asks for the cursor and waits for the reply before it writes
  // what the test waits for.
  Session T({.Argv = Shell("stty -icanon -echo min 0 time 20; printf 'ab\\033[6n' >/dev/tty;"
                           " dd bs=16 count=1 </dev/tty 2>/dev/null; printf 'marker' >/dev/tty")});
  ASSERT_TRUE(T.FeedUntil("mark"));
  EXPECT_EQ(T.Trimmed(1), "abmark");
  T.Resume();
  EXPECT_EQ(T.Wait(), Exited(0));
  EXPECT_EQ(T.Stdout(), "\x1b[1;3R");
}

TEST(TermHarnessTest, PausedTerminalShowsNothingUntilResumed) {
  Session T({.Argv = Shell("printf hidden >/dev/tty; printf out")});
  T.Pause();
  EXPECT_EQ(T.Wait(), Exited(0));
  EXPECT_EQ(T.Stdout(), "out");  // standard output is read while paused
  EXPECT_EQ(T.Text(), "");
  EXPECT_NONFATAL_FAILURE(T.WaitFor("hidden"), "the terminal is paused");
  T.Resume();
  EXPECT_EQ(T.Wait(), Exited(0));
  EXPECT_EQ(T.Text(), "hidden");
}

TEST(TermHarnessTest, ScreenDecodesUtf8OrLatin1) {
  struct Case {
    bool Latin1;
    const char* Row1;
    const char* Row1Latin1;
  } Cases[] = {
      {false, "\xef\xbf\xbdt\xc3\xa9", "?t\xe9"},            // a lone Latin-1 byte is not UTF-8
      {true, "\xc3\xa9t\xc3\x83\xc2\xa9", "\xe9t\xc3\xa9"},  // each byte one character
  };
  for (const Case& C : Cases) {
    Session T({.Argv = OnTty("\\351t\\303\\251"), .Latin1 = C.Latin1});
    EXPECT_EQ(T.Wait(), Exited(0));
    EXPECT_EQ(T.Trimmed(1), C.Row1);
    EXPECT_EQ(T.LineLatin1(1).substr(0, strlen(C.Row1Latin1)), C.Row1Latin1);
  }
}

TEST(TermHarnessTest, DirectoryAndEnvironmentReachTheChild) {
  setenv("KEVA_HARNESS_GONE", "here", 1);
  Session T({.Argv = Shell("pwd; echo \"$TERM $KEVA_X ${KEVA_HARNESS_GONE-unset} ${LINES-unset}\""),
             .Dir = "/",
             .Env = {"KEVA_X=1", "KEVA_HARNESS_GONE"}});
  EXPECT_EQ(T.Wait(), Exited(0));
  EXPECT_EQ(T.Stdout(), "/\nxterm 1 unset unset\n");
  unsetenv("KEVA_HARNESS_GONE");
}

}  // namespace
