// The Windows self-extractor under Wine, as a user runs it: on a terminal
// through Wine's console (what a person sees at the prompt, while the
// progress line is rewritten, and at each way out, with the terminal given
// its settings back), and without one (the files, statuses and messages).
// The same KEVA files as the Linux tests give the same bytes and endings as
// the Linux self-extractor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/kevastream.h"
#include "tests/windows/sfx_messages.h"
#include "tests/windows/wine.h"

namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;
using kevatest::StreamBuilder;

using namespace wine;

// A file large enough for many rewrites of the progress line.
Bytes LargeData() {
  return kevatest::SampleData(8 << 20, 4);
}

class WineSfxTest : public FolderTest {
 protected:
  // A self-extracting file: the stored self-extractor, then Keva.
  std::string MakeExe(const Bytes& Keva, const std::string& Name = "t.exe") {
    Bytes Exe = kevatest::ReadFile(KEVASFX_EXE_PATH);
    Exe.insert(Exe.end(), Keva.begin(), Keva.end());
    kevatest::WriteFile(Dir + "/" + Name, Exe);
    return Dir + "/" + Name;
  }

  // The self-extractor on Wine's console, at its prompt, ready for a key.
  std::unique_ptr<term::Session> AtPrompt(const std::string& Before = "",
                                          const std::string& Streams = "2>/dev/tty") {
    term::Options O = wine::OnConsole(Dir, "t.exe", {}, Before, Streams);
    auto T = std::make_unique<term::Session>(O);
    EXPECT_TRUE(T->WaitFor(Prompt, term::Millis(30000)));
    EXPECT_TRUE(wine::WaitForKeyMode(*T));
    return T;
  }

  std::string Announcement(const std::string& Name) {
    return "Decompressing " + wine::WindowsPath(Dir + "/t.exe") + " to " + Name;
  }

  // The names in Dir other than the self-extracting files.
  std::vector<std::string> Created() {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir))
      if (E.path().extension() != ".exe") Names.push_back(E.path().filename().string());
    return Names;
  }

  Bytes Contents(const std::string& Name) { return kevatest::ReadFile(Dir + "/" + Name); }
};

TEST_F(WineSfxTest, PromptThenEscLeavesTheScreenAsItWas) {
  MakeExe(kevatest::Compress(B("x"), "x.txt"));
  auto T = AtPrompt();
  EXPECT_EQ(T->Trimmed(1), "");
  EXPECT_EQ(T->Trimmed(2), Banner);
  EXPECT_EQ(T->Trimmed(3), "");
  EXPECT_EQ(T->Trimmed(4), Prompt);
  EXPECT_EQ(T->Cursor(), (term::Pos{5, 1}));
  T->Type("\x1b");
  EXPECT_EQ(T->Wait(), term::Exited(1));
  EXPECT_EQ(T->Text(), "\n" + Banner + "\n\n" + Prompt);
  EXPECT_EQ(T->Modes(), T->StartModes());
  EXPECT_EQ(T->Stdout(), "");
  EXPECT_TRUE(Created().empty());
}

// A cursor key gives 0 and then its scan code: the first code starts the
// extraction. Home is sent as Wine reads it (ESC [H, not ESC [1~).
TEST_F(WineSfxTest, CursorAndFunctionKeysStartTheExtractionAndDoneFollowsABlankLine) {
  for (const char* Key : {"\x1b[A", "\x1b[H", "\x1bOP", "\r"}) {
    Bytes Data = kevatest::SampleData(3000, 1);
    MakeExe(kevatest::Compress(Data, "k.txt"));
    auto T = AtPrompt();
    T->Type(Key);
    EXPECT_EQ(T->Wait(), term::Exited(0)) << T->Dump();
    EXPECT_EQ(T->Trimmed(5), Announcement("k.txt"));
    EXPECT_EQ(T->Trimmed(6), "");
    EXPECT_EQ(T->Trimmed(7), "done !") << T->Dump();
    EXPECT_EQ(T->Cursor(), (term::Pos{8, 1}));
    EXPECT_EQ(T->Stdout(), "");
    EXPECT_EQ(T->Modes(), T->StartModes());
    EXPECT_TRUE(Contents("k.txt") == Data);
    fs::remove(Dir + "/k.txt");
  }
}

// The line is rewritten in place below the announcement; when the number
// loses a digit the old line's last blank stays, and the cursor stands after
// the new text. Wine's console sends each rewrite as a carriage return, the
// text, a clear to the end of the line and a move over the two blanks
// (ESC [2C): the screen is looked at after that move.
TEST_F(WineSfxTest, ProgressLineIsRewrittenInPlace) {
  Bytes Data = LargeData();
  MakeExe(kevatest::Compress(Data, "large.dat"));
  auto T = AtPrompt();
  T->Type("x");
  struct Step {
    const char* Until;  // output to show before looking
    std::string Line;   // the first cells of row 6
    int CursorCol;
  } Steps[] = {
      {"100 %  left to decompress.", "100 %  left to decompress.  ", 29},
      {"99 %  left to decompress.", "99 %  left to decompress.   ", 28},
      {"50 %  left to decompress.", "50 %  left to decompress.   ", 28},
      {"10 %  left to decompress.", "10 %  left to decompress.   ", 28},
      {"9 %  left to decompress.", "9 %  left to decompress.    ", 27},
      {"1 %  left to decompress.", "1 %  left to decompress.    ", 27},
  };
  for (const Step& St : Steps) {
    ASSERT_TRUE(T->FeedUntil(St.Until, term::Millis(30000))) << St.Until;
    ASSERT_TRUE(T->FeedUntil("\x1b[2C"));
    EXPECT_EQ(T->Trimmed(5), Announcement("large.dat"));
    EXPECT_EQ(T->Line(6).substr(0, 28), St.Line) << T->Dump();
    EXPECT_EQ(T->Cursor(), (term::Pos{6, St.CursorCol})) << St.Until;
    EXPECT_EQ(T->Trimmed(7), "");
  }
  T->Resume();
  EXPECT_EQ(T->Wait(), term::Exited(0));
  EXPECT_EQ(T->Trimmed(6), "");
  EXPECT_EQ(T->Trimmed(7), "done !");
  EXPECT_TRUE(Contents("large.dat") == Data);
}

TEST_F(WineSfxTest, KeysTypedDuringTheWorkAreNotEchoed) {
  MakeExe(kevatest::Compress(LargeData(), "large.dat"));
  auto T = AtPrompt();
  T->Type("x");
  ASSERT_TRUE(T->FeedUntil("99 %  left", term::Millis(30000)));
  T->Type("typed\r");
  T->Resume();
  EXPECT_EQ(T->Wait(), term::Exited(0));
  EXPECT_EQ(T->Text().find("typed"), std::string::npos) << T->Dump();
  EXPECT_EQ(T->Trimmed(7), "done !");
}

// Ctrl-C reaches Wine through the terminal's signal; Wine gives it to the
// program's control handler.
TEST_F(WineSfxTest, CtrlCAtThePromptAndDuringTheWork) {
  MakeExe(kevatest::Compress(LargeData(), "large.dat"));
  {
    auto T = AtPrompt();
    T->Type("\x03");
    EXPECT_EQ(T->Wait(), term::Exited(255));
    EXPECT_EQ(T->Trimmed(5), "^C") << T->Dump();
    EXPECT_EQ(T->Modes(), T->StartModes());
    EXPECT_TRUE(Created().empty());
  }
  auto T = AtPrompt();
  T->Type("x");
  ASSERT_TRUE(T->FeedUntil("90 %  left", term::Millis(30000)));
  T->Type("\x03");
  T->Resume();
  EXPECT_EQ(T->Wait(), term::Exited(255));
  // At the next refresh point: "^C" after the progress line, then a line end.
  std::string Line = T->Trimmed(6);
  ASSERT_GE(Line.size(), 2u) << T->Dump();
  EXPECT_EQ(Line.substr(Line.size() - 2), "^C") << T->Dump();
  EXPECT_EQ(T->Cursor(), (term::Pos{7, 1}));
  EXPECT_EQ(T->Text().find("done !"), std::string::npos);
  EXPECT_EQ(T->Modes(), T->StartModes());
  EXPECT_TRUE(Created().empty());  // an unfinished file never takes the name
}

// A break while the program is held in a write that does not return (the
// original goes to standard output, a pipe that is never read) ends it too.
TEST_F(WineSfxTest, CtrlCEndsAWriteThatWaits) {
  MakeExe(kevatest::Compress(LargeData(), ""));
  ASSERT_EQ(mkfifo((Dir + "/fifo").c_str(), 0600), 0);
  auto T = AtPrompt("sleep 60 <fifo & ", "2>/dev/tty >fifo");
  T->Type("x");
  ASSERT_TRUE(T->WaitFor("100 %  left"));
  usleep(500000);  // long enough to fill the pipe
  T->Type("\x03");
  EXPECT_EQ(T->Wait(), term::Exited(255));
  EXPECT_NE(T->Trimmed(6).find("^C"), std::string::npos) << T->Dump();
  EXPECT_EQ(T->Modes(), T->StartModes());
}

// The options on Wine's console: -y starts at once, with no prompt; -q says
// nothing; -l lists and ends, on standard output (the console when
// standard output is the console).
TEST_F(WineSfxTest, OptionsOnTheScreen) {
  Bytes Data = kevatest::SampleData(200000, 2);
  MakeExe(kevatest::Compress(Data, "opt.dat"));
  {
    term::Session T(wine::OnConsole(Dir, "t.exe", {"-y", "-q"}));
    EXPECT_EQ(T.Wait(), term::Exited(0)) << T.Dump();
    EXPECT_EQ(T.Text(), "");
    EXPECT_EQ(T.Modes(), T.StartModes());
    EXPECT_EQ(T.Stdout(), "");
    EXPECT_TRUE(Contents("opt.dat") == Data);
  }
  {
    term::Session T(wine::OnConsole(Dir, "t.exe", {"-l"}));
    EXPECT_EQ(T.Wait(), term::Exited(0));
    EXPECT_EQ(T.Text(), "");
    EXPECT_NE(T.Stdout().find("Name: opt.dat\r\n"), std::string::npos) << T.Stdout();
  }
  term::Session T(wine::OnConsole(Dir, "t.exe", {"-l"}, "", "2>/dev/tty >/dev/tty"));
  EXPECT_EQ(T.Wait(), term::Exited(0));
  EXPECT_EQ(T.Trimmed(1), "Name: opt.dat");
  EXPECT_EQ(T.Trimmed(2), "Original size: 200000");
  EXPECT_EQ(T.Trimmed(3).rfind("Keva data: ", 0), 0u) << T.Dump();
  EXPECT_EQ(T.Trimmed(4), "Integrity record: no");
  EXPECT_EQ(T.Modes(), T.StartModes());
}

TEST_F(WineSfxTest, ErrorsStandOnLinesOfTheirOwn) {
  fs::create_directory_symlink(Dir, Dir + "/ln");
  struct Case {
    const char* What;
    Bytes Keva;
    int Row;  // where the message stands
    std::string Message;
    std::string Streams = "2>/dev/tty";
  } Cases[] = {
      {"wrong signature", B("KV?"), 6, "Error: Not a keva file !"},
      {"data ends early", kevatest::KevaFile(100, "part.dat", 2, B(std::string("\0abc", 4))), 7,
       Incomplete},
      {"damaged data",
       kevatest::KevaFile(10, "part.dat", 2,
                          StreamBuilder().Literals("ab").Reference(0, 6).Stream()),
       7, Damaged},
      {"unsafe name", kevatest::Compress(B("x"), "../x"), 6, Unsafe + "../x"},
      {"a folder that is a symbolic link", kevatest::Compress(B("x"), "ln/x"), 6,
       LinkFolder + "ln/x"},
      {"no name, standard output a terminal", kevatest::Compress(B("x"), ""), 6,
       "Error: The keva file names no file, and standard output is a terminal !",
       "2>/dev/tty >/dev/tty"},
  };
  for (const Case& C : Cases) {
    MakeExe(C.Keva);
    auto T = AtPrompt("", C.Streams);
    T->Type("x");
    EXPECT_EQ(T->Wait(), term::Exited(1)) << C.What;
    EXPECT_EQ(T->Trimmed(C.Row - 1), "") << C.What << T->Dump();
    EXPECT_EQ(T->Trimmed(C.Row), C.Message) << C.What << T->Dump();
    EXPECT_EQ(T->Modes(), T->StartModes()) << C.What;
    EXPECT_EQ(Created(), std::vector<std::string>{"ln"}) << C.What;
  }
}

TEST_F(WineSfxTest, RunTimeErrorGoesToStandardOutputAndRestoresTheTerminal) {
  MakeExe(kevatest::Compress(B("x"), "nodir/x.txt"));
  auto T = AtPrompt();
  T->Type("x");
  EXPECT_EQ(T->Wait(), term::Exited(3));
  EXPECT_EQ(T->Stdout().rfind("Runtime error 003 at ", 0), 0u) << T->Stdout();
  // Nothing about the header; the run-time error said in words.
  EXPECT_EQ(T->Text(),
            "\n" + Banner + "\n\n" + Prompt +
                "\nt.exe: cannot create nodir/x.txt: path not found (is a folder missing?)");
  EXPECT_EQ(T->Modes(), T->StartModes());
}

TEST_F(WineSfxTest, ANameInUtf8IsShownAsItIs) {
  MakeExe(kevatest::Compress(B("текст"), "привет.txt"));
  auto T = AtPrompt();
  T->Type("x");
  EXPECT_EQ(T->Wait(), term::Exited(0));
  EXPECT_EQ(T->Trimmed(5), Announcement("привет.txt")) << T->Dump();
  EXPECT_TRUE(Contents("привет.txt") == B("текст"));
}

}  // namespace
