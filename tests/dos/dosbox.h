// DOS programs in DOSBox, headless: how the DOS tests run a program, type
// its keys and read what it did.
//
// In CMake: keva_test(my_test my_test.cc LIBS dosbox_harness), inside
// if(TARGET dosbox_harness) (it needs DOSBox and the DOS programs' build).
//
//   #include "tests/dos/dosbox.h"
//
//   TEST(DemoTest, EscAtThePromptEndsWithStatusOne) {
//     std::string C = dosbox::NewDrive();        // a host folder, as C:
//     ... put DEMO.EXE and its files there ...
//     dosbox::Result R = dosbox::Run({.Command = {"DEMO.EXE", "7", "OUT.BIN"},
//                                     .Keys = "011B", .Drive = C});
//     EXPECT_EQ(R.ExitCode, 1) << R;             // R prints the screen and the log
//     EXPECT_EQ(R.Row(5), "Press a key.. ESC to abort");
//   }
//
// One run is one DOSBox: SDL's dummy video and audio drivers, a
// dosbox.conf of the run's own, HOME a folder of the run's own (DOSBox
// writes its settings there), all under a host time-out. Its AUTOEXEC
// mounts Drive as C:, the test programs (out/dos/test) as D: and a result
// folder as E:, clears the screen, and then runs, each program by itself:
//   D:\TYPEKEYS.EXE Keys       keys into the BIOS keyboard buffer, now or
//                              after some timer ticks (see typekeys.cc)
//   D:\RUNEXIT.EXE E:\EXIT.TXT >E:\OUTPUT.BIN C:\Command...
//                              the program, its standard output to a file
//                              (unless OutputToFile is false), and its exit
//                              code to another, then the program's calls
//                              that stamp files: DOSBox's own status is
//                              always 0
//   D:\SAVESCRN.EXE E:\SCREEN.TXT
//                              the text screen and the cursor, as the
//                              program left them
// and EXIT, which ends DOSBox. The program's current folder is C:\. Files
// the program wrote are in Drive afterwards. Nothing is typed when Keys is
// empty: a program that waits for a key then runs into the time-out.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace dosbox {

struct Options {
  std::vector<std::string> Command = {};  ///< the program on C: and its arguments
  std::string Keys = {};                  ///< TYPEKEYS's actions: "1E61 +10 BRK"
  std::string Drive = {};                 ///< host folder mounted as C:
  std::chrono::seconds Timeout = std::chrono::seconds(60);
  bool OutputToFile = true;    ///< false: standard output stays the console
  std::string Cycles = "max";  ///< DOSBox's speed: "max", or instructions a millisecond
};

struct Result {
  bool TimedOut = false;            ///< DOSBox did not end in time and was killed
  int ExitCode = -1;                ///< the program's exit code; -1 when it did not end
  int HowEnded = -1;                ///< INT 21h AH=4Dh's type: 0 normal, 1 Ctrl-C, 2 critical error
  std::string Folder;               ///< C:'s current folder afterwards, "\\" for its root
  int StartError = 0;               ///< DOS's error when the program could not be started
  std::vector<std::string> Screen;  ///< 25 rows of 80 characters, blanks kept
  int CursorX = 0, CursorY = 0;     ///< column and row, from 1
  std::string Log;                  ///< what DOSBox printed on the host
  std::string Output;               ///< what the program wrote on standard output
  /// The program's calls that stamp a file, in hex: "5701 TIME DATE" (a
  /// handle's date and time), "4301 ATTRIBUTES" (a name's); DOSBox keeps
  /// neither on its host files.
  std::vector<std::string> StampCalls;

  /// Row N (from 1) without trailing blanks; "" beyond the screen.
  std::string Row(int N) const;
  /// The trimmed rows joined by "\n", trailing empty rows left out.
  std::string Text() const;
};
std::ostream& operator<<(std::ostream& Out, const Result& R);

/// A new empty folder for C:, under the test's temporary folder; it is
/// removed, with what the test left in it, when the test program ends.
std::string NewDrive();

/// The bytes of the host file Path; "" when there is none.
std::string ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const std::string& Bytes);

/// The files in Drive and its folders, as paths from Drive ("SUB/A.TXT"),
/// sorted: DOSBox makes them under DOS's upper-case names.
std::vector<std::string> FilesIn(const std::string& Drive);

/// Runs Options::Command in DOSBox and gives what it did.
Result Run(const Options& O);

}  // namespace dosbox
