// Self-extracting files run without a terminal, for the tests under Wine:
// the Windows self-extractor under Wine (no console: the messages on
// standard error, the key from standard input), and the Linux one beside it
// on the same KEVA data, whose statuses, messages and files are the
// reference.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kevastream.h"
#include "tests/recordfiles.h"
#include "tests/windows/sfx_messages.h"
#include "tests/windows/wine.h"

namespace wine {

/// How a run ended and what it left.
struct Outcome {
  int Status = -1;
  std::string Out, Err;            ///< standard output and standard error
  std::vector<std::string> Names;  ///< what the folder holds afterwards, the program aside
  kevatest::Bytes Made;            ///< the recorded file's bytes, if it was made
};

struct RunOptions {
  std::string Keys = "x";         ///< standard input
  std::string Folder;             ///< where the program runs; the test's folder when empty
  std::vector<std::string> Args;  ///< the self-extractor's options
};

class SfxRuns : public FolderTest {
 protected:
  void TearDown() override {
    std::system(("umount " + Dir + "/small 2>/dev/null").c_str());
    FolderTest::TearDown();
  }

  /// Runs Stub followed by Keva as a self-extracting file (Parent/t.exe);
  /// Name is the recorded name to read back, from the folder it ran in.
  Outcome Run(const std::string& Stub, const kevatest::Bytes& Keva, const std::string& Name = "",
              const RunOptions& O = {}) {
    std::string Where = O.Folder.empty() ? Dir : O.Folder;
    kevatest::Bytes Exe = kevatest::ReadFile(Stub);
    Exe.insert(Exe.end(), Keva.begin(), Keva.end());
    kevatest::WriteFile(ExePath(), Exe);
    chmod(ExePath().c_str(), 0755);
    term::Options T =
        Stub == KEVASFX_PATH ? Native(Where, O) : WithoutConsole(Where, ExePath(), O.Args, O.Keys);
    term::Session S(T);
    Outcome R;
    R.Status = S.Wait(term::Millis(60000)).Code;
    R.Out = S.Stdout();
    R.Err = S.Stderr();
    for (const auto& E : std::filesystem::directory_iterator(Where))
      R.Names.push_back(E.path().filename());
    std::sort(R.Names.begin(), R.Names.end());
    if (!Name.empty() && std::filesystem::is_regular_file(Where + "/" + Name))
      R.Made = kevatest::ReadFile(Where + "/" + Name);
    return R;
  }
  Outcome RunWindows(const kevatest::Bytes& Keva, const std::string& Name = "",
                     const RunOptions& O = {}) {
    return Run(KEVASFX_EXE_PATH, Keva, Name, O);
  }

  std::string ExePath() const { return Parent + "/t.exe"; }
  kevatest::Bytes Contents(const std::string& Name) { return kevatest::ReadFile(Dir + "/" + Name); }

  /// keva's file for Original, recorded as Name, with its integrity record
  /// unless Options say otherwise (tests/recordfiles.h).
  kevatest::Bytes Keva(const kevatest::Bytes& Original, const std::string& Name,
                       const std::string& Options = "", mode_t Mode = 0644,
                       time_t Time = 1577923200) {
    return kevatest::KevaWithRecord(Parent, Original, Name, Options, Mode, Time);
  }

 private:
  // The Linux self-extractor, with no terminal either.
  term::Options Native(const std::string& Where, const RunOptions& O) const {
    term::Options T;
    T.Argv = {ExePath()};
    T.Argv.insert(T.Argv.end(), O.Args.begin(), O.Args.end());
    T.Dir = Where;
    T.NoTty = true;
    T.Stdin = O.Keys;
    return T;
  }
};

/// What the screen gets before the announcement.
inline std::string Greeting() {
  return "\r\nKeva Self-extracting file ! for the Windows console\r\n\r\n" + Prompt + "\r\n";
}

/// A run-time error's place in the program differs from program to program.
inline std::string WithoutPlace(std::string Out) {
  if (Out.rfind("Runtime error ", 0) == 0 && Out.size() > 21) Out.replace(21, 9, "XXXX:XXXX");
  return Out;
}

/// The Linux run's messages as the Windows program words them: its platform,
/// and its own path as Windows names it.
inline std::string AsOnWindows(std::string Err, const std::string& Exe) {
  auto Replace = [&](const std::string& From, const std::string& To) {
    for (size_t At = Err.find(From); At != std::string::npos; At = Err.find(From, At + To.size()))
      Err.replace(At, From.size(), To);
  };
  Replace("for Linux terminals", "for the Windows console");
  Replace(" " + Exe + " to ", " " + WindowsPath(Exe) + " to ");
  return Err;
}

}  // namespace wine
