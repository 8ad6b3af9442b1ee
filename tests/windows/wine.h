// Windows programs under Wine, for the end-to-end tests: on the terminal
// harness, where Wine's console speaks to the pseudo-terminal, or without
// any terminal, where a program has no console and takes the standard
// streams. What Wine does on a terminal is listed in runtime/windows/README.md.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/term.h"

namespace wine {

/// The environment of every run: the test run's own prefix, no debug
/// output, no X display.
inline std::vector<std::string> Environment() {
  return {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all", "DISPLAY", "WAYLAND_DISPLAY"};
}

/// Program and Args under Wine on the terminal, in Dir. Wine's console draws
/// on the terminal only through a standard stream that is one: standard
/// error is sent there, so that standard output is still captured apart (a
/// program with a console writes nothing on standard error). Before is a
/// shell command run first (umask, ulimit ...), Streams the redirections.
inline term::Options OnConsole(const std::string& Dir, const std::string& Program,
                               const std::vector<std::string>& Args = {},
                               const std::string& Before = "",
                               const std::string& Streams = "2>/dev/tty") {
  term::Options O;
  O.Argv = {"/bin/sh", "-c", Before + "exec \"$0\" \"$@\" " + Streams, WINE_PATH, Program};
  O.Argv.insert(O.Argv.end(), Args.begin(), Args.end());
  O.Dir = Dir;
  O.Env = Environment();
  return O;
}

/// Program and Args under Wine with no terminal at all: no console, the
/// messages on standard error, the key from Stdin.
inline term::Options WithoutConsole(const std::string& Dir, const std::string& Program,
                                    const std::vector<std::string>& Args = {},
                                    const std::string& Stdin = "x") {
  term::Options O;
  O.Argv = {WINE_PATH, Program};
  O.Argv.insert(O.Argv.end(), Args.begin(), Args.end());
  O.Dir = Dir;
  O.Env = Environment();
  O.NoTty = true;
  O.Stdin = Stdin;
  return O;
}

/// A Linux path as a Windows program sees it: the Unix root is drive Z:.
inline std::string WindowsPath(std::string Path) {
  std::replace(Path.begin(), Path.end(), '/', '\\');
  return "Z:" + Path;
}

/// Runs the session until Wine's console has taken the terminal out of its
/// start settings, when keys reach the program unechoed: typed earlier, a
/// key would be echoed by the terminal.
inline bool WaitForKeyMode(term::Session& T) {
  for (int I = 0; I < 2000; ++I) {
    if (T.Modes() != T.StartModes()) return true;
    T.Pump(term::Millis(10));
  }
  ADD_FAILURE() << "the terminal stays in its start settings\n" << T.Dump();
  return false;
}

/// A test's own folders: the programs run in Dir, which lies in Parent, so
/// that a name that escapes Dir lands where the test looks for it.
class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/wine_test.XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Parent = Template;
    Dir = Parent + "/work";
    ASSERT_TRUE(std::filesystem::create_directory(Dir));
  }
  void TearDown() override { std::filesystem::remove_all(Parent); }

  std::string Parent, Dir;
};

}  // namespace wine
