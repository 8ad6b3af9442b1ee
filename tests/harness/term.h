// A program on a pseudo-terminal, with libvterm as the screen: the way a user
// runs it. End-to-end tests start a program, type keys, wait for texts on the
// screen and for the end, and then read the screen cells, the exit status and
// the bytes of standard output and standard error, which never reach the screen.
//
// In CMake: keva_test(my_test my_test.cc LIBS term_harness), inside
// if(TARGET term_harness) (the harness needs GoogleTest and libvterm-dev).
//
//   #include "tests/harness/term.h"
//
//   TEST(SelfExtractorTest, EscAtThePromptEndsWithStatusOne) {
//     term::Session T({.Argv = {KEVASFX_PATH}, .Dir = WorkDir});
//     ASSERT_TRUE(T.WaitFor("ESC to abort"));
//     T.Type("\x1b");
//     EXPECT_EQ(T.Wait(), term::Exited(1));
//     EXPECT_EQ(T.Stdout(), "");             // messages go to the screen only
//     EXPECT_EQ(T.Modes(), T.StartModes());  // the terminal is restored
//   }
//
// The child is a session leader whose controlling terminal is the pty slave, so
// /dev/tty is the screen and Ctrl-C ("\x03") raises SIGINT in it. Its standard
// input is the terminal unless Options gives bytes or a file; standard output
// and standard error are captured apart. With NoTty there is no terminal at all
// (opening /dev/tty fails) and standard input comes from Options::Stdin.
// TERM is "xterm"; LINES and COLUMNS are not passed on; Env adds "NAME=value"
// or, with a bare "NAME", removes a variable.
//
// Nothing happens in the background: the harness reads the child's output and
// answers its cursor position requests (ESC [6n) only inside its own calls
// (WaitFor, Wait, FeedUntil, Type, Pump). A waiting call that runs out of time
// records a GoogleTest failure at the caller's line, with the screen, and
// returns false; Wait kills a child that does not end in time. Rows and columns
// are counted from 1, like ESC [row;colH and the cursor report.
//
// Catching an intermediate screen: FeedUntil("50 %") shows on the screen exactly
// the output up to and including those bytes and then pauses; while paused the
// terminal is frozen (nothing is read, cursor requests wait unanswered, the
// child blocks once the pty's buffer is full, so Resume before waiting for the
// end of a child that writes much). Resume() lets it run on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace term {

using Millis = std::chrono::milliseconds;
using Where = std::source_location;

/// How a child ended: an exit code, or the signal that ended it.
struct Status {
  int Code = -1;          ///< exit code; -1 when ended by a signal or not ended
  int Signal = 0;         ///< the ending signal; 0 when it exited
  bool TimedOut = false;  ///< it did not end in time and the harness killed it
};
Status Exited(int Code);
Status KilledBy(int Signal);
bool operator==(const Status& A, const Status& B);
std::ostream& operator<<(std::ostream& Out, const Status& S);

/// A screen position, counted from 1.
struct Pos {
  int Row = 0;
  int Col = 0;
};
bool operator==(const Pos& A, const Pos& B);
std::ostream& operator<<(std::ostream& Out, const Pos& P);

struct Options {
  std::vector<std::string> Argv = {};  ///< program (looked up in PATH) and arguments
  std::string Dir = {};                ///< working directory; empty: the test's own
  std::vector<std::string> Env = {};   ///< "NAME=value" added or replaced, "NAME" removed
  int Rows = 25;                       ///< screen size, like the PC text screen
  int Cols = 80;
  std::optional<std::string> Stdin = {};  ///< bytes for standard input instead of the terminal
  std::string StdinFile = {};             ///< or a file to read standard input from
  bool NoTty = false;                     ///< no controlling terminal at all
  bool Latin1 = false;                    ///< the child writes Latin-1, not UTF-8
};

/// Argv running Script under /bin/sh -c (dash on Debian).
std::vector<std::string> Shell(const std::string& Script);

/// One running program and its screen.
class Session {
 public:
  explicit Session(Options O, Where W = Where::current());
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Input.
  /// Sends bytes as typed keys: "\x1b" ESC, "\x1b[A" Up, "\r" Enter, "\x03" Ctrl-C.
  void Type(std::string_view Keys, Where W = Where::current());
  /// Sends Sig to the child process (under Shell, the shell: `exec prog` makes it prog).
  void Signal(int Sig);

  // Waiting; each records a failure at the caller's line when it fails.
  /// Runs until the screen shows Text (within one row; "\n" separates rows).
  bool WaitFor(std::string_view Text, Millis Timeout = Millis(10000), Where W = Where::current());
  /// Runs until the child ends and its output is read; kills it after Timeout.
  /// Can be called again (after Resume, it shows what was held back). A process
  /// left behind that holds the streams open is not waited for beyond 2 s.
  Status Wait(Millis Timeout = Millis(30000), Where W = Where::current());
  /// Shows the output not shown yet, up to and including the next Bytes in it
  /// (escape sequences included), then pauses.
  bool FeedUntil(std::string_view Bytes, Millis Timeout = Millis(10000),
                 Where W = Where::current());
  /// Stops and restarts reading the terminal; standard output is read anyway.
  void Pause();
  void Resume();
  /// Reads and shows whatever output is there, waiting at most Timeout for some.
  void Pump(Millis Timeout = Millis(0));

  // The screen.
  int Rows() const;
  int Cols() const;
  /// Row as UTF-8, all Cols cells, trailing blanks kept.
  std::string Line(int Row) const;
  /// Row as UTF-8 without trailing blanks.
  std::string Trimmed(int Row) const;
  /// Row as one byte per cell (Latin-1; '?' for characters beyond it).
  std::string LineLatin1(int Row) const;
  /// Len cells from Row, Col as UTF-8.
  std::string At(int Row, int Col, int Len) const;
  /// All rows, untrimmed.
  std::vector<std::string> Lines() const;
  /// Trimmed rows joined by "\n", trailing empty rows left out.
  std::string Text() const;
  Pos Cursor() const;
  /// The screen framed with row numbers and the cursor, for failure messages.
  std::string Dump() const;

  // The rest of what the child did.
  /// Bytes written to standard output so far (all of them after Wait).
  const std::string& Stdout() const;
  const std::string& Stderr() const;
  /// The terminal's settings now, in the form `stty -g` prints; "" without a terminal.
  std::string Modes() const;
  /// The settings the terminal had when the child started.
  const std::string& StartModes() const;
  pid_t Pid() const;

 private:
  struct State;
  std::unique_ptr<State> S;
};

}  // namespace term
