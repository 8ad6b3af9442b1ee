// The self-extractor on a pseudo-terminal, with a terminal emulator as the
// screen: what a person sees at the prompt, while the progress line is
// rewritten, and at each way out; and that the terminal gets its settings
// back every time, checked under /bin/sh (which, unlike bash, repairs
// nothing itself).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/folderfiles.h"
#include "tests/harness/term.h"
#include "tests/kevastream.h"

namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;

const std::string Banner = "Keva Self-extracting file ! for Linux terminals";
const std::string Prompt = "Press any key to start extraction.. ESC to abort";

Bytes B(const std::string& S) {
  return Bytes(S.begin(), S.end());
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/sfx_screen.XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string MakeExe(const Bytes& Keva) {
    Bytes Exe = kevatest::ReadFile(KEVASFX_PATH);
    Exe.insert(Exe.end(), Keva.begin(), Keva.end());
    std::string Path = Dir + "/t.exe";
    kevatest::WriteFile(Path, Exe);
    chmod(Path.c_str(), 0755);
    return Path;
  }

  // The self-extractor started by /bin/sh in Dir.
  term::Options UnderShell(const std::string& Script = "./t.exe") {
    term::Options O;
    O.Argv = term::Shell(Script);
    O.Dir = Dir;
    return O;
  }

  Bytes Contents(const std::string& Name) { return kevatest::ReadFile(Dir + "/" + Name); }

  std::string Dir;
};

// A file large enough for many rewrites of the progress line.
Bytes LargeData() {
  return kevatest::SampleData(8 << 20, 4);
}

TEST_F(ScreenTest, PromptThenEscLeavesTheScreenAsItWas) {
  MakeExe(kevatest::Compress(B("x"), "x.txt"));
  term::Session T(UnderShell());
  ASSERT_TRUE(T.WaitFor(Prompt));
  EXPECT_EQ(T.Trimmed(1), "");
  EXPECT_EQ(T.Trimmed(2), Banner);
  EXPECT_EQ(T.Trimmed(3), "");
  EXPECT_EQ(T.Trimmed(4), Prompt);
  EXPECT_EQ(T.Cursor(), (term::Pos{5, 1}));
  T.Type("\x1b");
  EXPECT_EQ(T.Wait(), term::Exited(1));
  EXPECT_EQ(T.Text(), "\n" + Banner + "\n\n" + Prompt);
  EXPECT_EQ(T.Modes(), T.StartModes());
  EXPECT_FALSE(fs::exists(Dir + "/x.txt"));
}

// The progress line is cleared with 63 blanks and a line end. On 80 columns
// they stay on its row; on 62 the 63rd wraps onto the next row, so "done !"
// stands one row lower.
TEST_F(ScreenTest, AFinishedRunShowsTheAnnouncementABlankLineAndDone) {
  Bytes Data = kevatest::SampleData(3000, 1);
  std::string Exe = MakeExe(kevatest::Compress(Data, "small.dat"));
  struct Case {
    int Cols;
    int DoneRow;
  } Cases[] = {{80, 7}, {62, 8}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Cols) + " columns");
    term::Options O = UnderShell();
    O.Cols = C.Cols;
    term::Session T(O);
    ASSERT_TRUE(T.WaitFor(Prompt));
    T.Type("x");
    EXPECT_EQ(T.Wait(), term::Exited(0));
    EXPECT_EQ(T.Trimmed(5), "Decompressing " + Exe + " to small.dat");
    for (int Row = 6; Row < C.DoneRow; ++Row) EXPECT_EQ(T.Trimmed(Row), "") << T.Dump();
    EXPECT_EQ(T.Trimmed(C.DoneRow), "done !") << T.Dump();
    EXPECT_EQ(T.Cursor(), (term::Pos{C.DoneRow + 1, 1}));
    EXPECT_EQ(T.Stdout(), "");
    EXPECT_EQ(T.Modes(), T.StartModes());
    EXPECT_TRUE(Contents("small.dat") == Data);
    fs::remove(Dir + "/small.dat");
  }
}

TEST_F(ScreenTest, ANameInUtf8IsShownAsItIs) {
  std::string Exe = MakeExe(kevatest::Compress(B("текст"), "привет.txt"));
  term::Session T(UnderShell());
  ASSERT_TRUE(T.WaitFor(Prompt));
  T.Type("x");
  EXPECT_EQ(T.Wait(), term::Exited(0));
  EXPECT_EQ(T.Trimmed(5), "Decompressing " + Exe + " to привет.txt") << T.Dump();
  EXPECT_TRUE(Contents("привет.txt") == B("текст"));
}

// The options on the screen: -y starts at once, with no prompt; -q says
// nothing at all; -l and -t wait for no key, and what they say goes to
// standard output (here a pipe of the harness), or to the terminal when
// standard output is the terminal.
TEST_F(ScreenTest, OptionsOnTheScreen) {
  Bytes Data = kevatest::SampleData(200000, 2);
  std::string Exe = MakeExe(kevatest::Compress(Data, "opt.dat"));
  {
    term::Session T(UnderShell("./t.exe -y -q"));
    EXPECT_EQ(T.Wait(), term::Exited(0));
    EXPECT_EQ(T.Text(), "");
    EXPECT_EQ(T.Modes(), T.StartModes());
    EXPECT_TRUE(Contents("opt.dat") == Data);
    fs::remove(Dir + "/opt.dat");
  }
  for (const char* Option : {"-l", "-t"}) {
    SCOPED_TRACE(Option);
    term::Session T(UnderShell(std::string("./t.exe ") + Option));
    EXPECT_EQ(T.Wait(), term::Exited(0)) << T.Dump();
    EXPECT_EQ(T.Text(), "");
    EXPECT_NE(T.Stdout().find(Option[1] == 'l' ? "Name: opt.dat\r\n" : "done !\r\n"),
              std::string::npos)
        << T.Stdout();
    EXPECT_EQ(T.Modes(), T.StartModes());
  }
  {
    term::Session T(UnderShell("./t.exe -l >/dev/tty"));
    EXPECT_EQ(T.Wait(), term::Exited(0));
    EXPECT_EQ(T.Trimmed(1), "Name: opt.dat");
    EXPECT_EQ(T.Trimmed(2), "Original size: 200000");
    EXPECT_EQ(T.Trimmed(3).rfind("Keva data: ", 0), 0u) << T.Dump();
  }
  term::Session T(UnderShell("./t.exe -t >/dev/tty"));
  EXPECT_EQ(T.Wait(), term::Exited(0));
  EXPECT_EQ(T.Trimmed(1), "Testing " + Exe + " to opt.dat");
  EXPECT_EQ(T.Trimmed(2), "");  // the progress line, cleared
  EXPECT_EQ(T.Trimmed(3), "done !");
  EXPECT_EQ(T.Stdout(), "");
  EXPECT_FALSE(fs::exists(Dir + "/opt.dat"));
}

// A file at the recorded name: at a terminal the self-extractor asks before
// it replaces it; y replaces, any other key keeps it (status 1), -o asks
// nothing, -n keeps it without a question, and -q still asks.
TEST_F(ScreenTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  Bytes Data = B("the rebuilt bytes");
  std::string Exe = MakeExe(kevatest::Compress(Data, "report.pdf"));
  const std::string Question = "report.pdf exists. Replace it? [y/N]";
  const std::string Kept = "Error: The file exists, nothing extracted: report.pdf";
  struct Case {
    const char* Script;
    const char* Answer;  // null: no question
    int Status;
    bool Replaced;
    std::vector<std::string> Rows;  // the screen from row 5 on
  } Cases[] = {
      {"./t.exe",
       "y",
       0,
       true,
       {Question + " y", "Decompressing " + Exe + " to report.pdf", "", "done !"}},
      {"./t.exe", "Y", 0, true, {Question + " y", "Decompressing " + Exe + " to report.pdf"}},
      {"./t.exe", "n", 1, false, {Question + " n", "", Kept}},
      {"./t.exe", "\r", 1, false, {Question + " n", "", Kept}},
      {"./t.exe", "\x1b", 1, false, {Question + " n", "", Kept}},
      {"./t.exe -o", nullptr, 0, true, {"Decompressing " + Exe + " to report.pdf"}},
      {"./t.exe -n", nullptr, 1, false, {"", Kept}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Script) + " " + (C.Answer ? C.Answer : ""));
    kevatest::WriteFile(Dir + "/report.pdf", B("the user's edits"));
    term::Session T(UnderShell(C.Script));
    ASSERT_TRUE(T.WaitFor(Prompt));
    T.Type("x");
    if (C.Answer) {
      ASSERT_TRUE(T.WaitFor(Question)) << T.Dump();
      T.Type(C.Answer);
    }
    EXPECT_EQ(T.Wait(), term::Exited(C.Status)) << T.Dump();
    for (size_t I = 0; I < C.Rows.size(); ++I)
      EXPECT_EQ(T.Trimmed(5 + static_cast<int>(I)), C.Rows[I]) << T.Dump();
    EXPECT_TRUE(Contents("report.pdf") == (C.Replaced ? Data : B("the user's edits")));
    EXPECT_EQ(T.Modes(), T.StartModes());
  }
  // -q: the question alone.
  kevatest::WriteFile(Dir + "/report.pdf", B("the user's edits"));
  term::Session T(UnderShell("./t.exe -q"));
  ASSERT_TRUE(T.WaitFor(Question));
  T.Type("y");
  EXPECT_EQ(T.Wait(), term::Exited(0));
  EXPECT_EQ(T.Text(), Question + " y");
  EXPECT_TRUE(Contents("report.pdf") == Data);
}

// A run-time error while the progress line stands starts on a line of its
// own, and so does the line that says it in words.
TEST_F(ScreenTest, ARunTimeErrorAfterTheProgressLineStartsBelowIt) {
  std::string Exe = MakeExe(kevatest::Compress(LargeData(), "large.dat"));
  term::Session T(UnderShell("ulimit -f 200; exec ./t.exe -y >/dev/tty"));
  EXPECT_EQ(T.Wait(), term::Exited(101)) << T.Dump();
  EXPECT_EQ(T.Trimmed(4), "Decompressing " + Exe + " to large.dat");
  EXPECT_NE(T.Line(5).find(" %  left to decompress."), std::string::npos) << T.Dump();
  EXPECT_EQ(T.Trimmed(6).rfind("Runtime error 101 at ", 0), 0u) << T.Dump();
  EXPECT_EQ(T.Trimmed(7), "t.exe: cannot write large.dat: disk full");
  EXPECT_FALSE(fs::exists(Dir + "/large.dat"));
}

TEST_F(ScreenTest, CursorAndFunctionKeysStartTheExtraction) {
  for (const char* Key : {"\x1b[A", "\x1bOP", "\x1b[15~", "\r"}) {
    MakeExe(kevatest::Compress(B("started"), "k.txt"));
    term::Session T(UnderShell());
    ASSERT_TRUE(T.WaitFor(Prompt));
    T.Type(Key);
    EXPECT_EQ(T.Wait(), term::Exited(0)) << T.Dump();
    EXPECT_EQ(T.Trimmed(7), "done !");
    EXPECT_TRUE(Contents("k.txt") == B("started"));
    fs::remove(Dir + "/k.txt");
  }
}

// The line is rewritten in place below the announcement; when the number
// loses a digit the old line's last blank stays, and the cursor stands after
// the new text.
TEST_F(ScreenTest, ProgressLineIsRewrittenInPlace) {
  Bytes Data = LargeData();
  std::string Exe = MakeExe(kevatest::Compress(Data, "large.dat"));
  term::Session T(UnderShell());
  ASSERT_TRUE(T.WaitFor(Prompt));
  T.Type("x");
  const std::string Announcement = "Decompressing " + Exe + " to large.dat";
  struct Step {
    const char* Until;  // output to show before looking
    std::string Line;   // the first cells of row 6
    int CursorCol;
  } Steps[] = {
      {"100 %  left to decompress.  ", "100 %  left to decompress.  ", 29},
      {"99 %  left to decompress.  ", "99 %  left to decompress.   ", 28},
      {"50 %  left to decompress.  ", "50 %  left to decompress.   ", 28},
      {"H9 %  left to decompress.  ", "9 %  left to decompress.    ", 27},
      {"H1 %  left to decompress.  ", "1 %  left to decompress.    ", 27},
  };
  for (const Step& S : Steps) {
    ASSERT_TRUE(T.FeedUntil(S.Until)) << S.Until;
    EXPECT_EQ(T.Trimmed(5), Announcement);
    EXPECT_EQ(T.Line(6).substr(0, 28), S.Line) << T.Dump();
    EXPECT_EQ(T.Cursor(), (term::Pos{6, S.CursorCol})) << S.Until;
    EXPECT_EQ(T.Trimmed(7), "");
  }
  T.Resume();
  EXPECT_EQ(T.Wait(), term::Exited(0));
  EXPECT_EQ(T.Trimmed(6), "");
  EXPECT_EQ(T.Trimmed(7), "done !");
  EXPECT_TRUE(Contents("large.dat") == Data);
}

// On a busy machine the rest of the work can outrun the keys: they reach the
// terminal after the program has ended and are echoed below "done !", which
// says nothing of the program. Such a run is made again, five times at most,
// so that a program that echoes still fails.
TEST_F(ScreenTest, KeysTypedDuringTheWorkAreNotEchoed) {
  MakeExe(kevatest::Compress(LargeData(), "large.dat"));
  constexpr int Attempts = 5;
  for (int Attempt = 1;; ++Attempt) {
    term::Session T(UnderShell());
    ASSERT_TRUE(T.WaitFor(Prompt));
    T.Type("x");
    ASSERT_TRUE(T.FeedUntil("99 %  left"));
    T.Type("typed\r");
    T.Resume();
    EXPECT_EQ(T.Wait(), term::Exited(0));
    bool EchoedAfterTheEnd = T.Trimmed(7) == "done !" && T.Trimmed(8).find("typed") == 0;
    if (EchoedAfterTheEnd && Attempt < Attempts) continue;
    EXPECT_EQ(T.Text().find("typed"), std::string::npos) << T.Dump();
    EXPECT_EQ(T.Trimmed(7), "done !");
    break;
  }
}

// Ctrl-C reaches the whole foreground group, the shell too; a
// non-interactive sh would die of it before it could report, so this one
// traps it. A trap with a command, unlike an ignored signal, leaves the
// self-extractor the default, so it installs its own handler.
const std::string ShellThatOutlivesCtrlC = "trap : INT; ./t.exe";

TEST_F(ScreenTest, CtrlCAtThePromptAndDuringTheWork) {
  MakeExe(kevatest::Compress(LargeData(), "large.dat"));
  {
    term::Session T(UnderShell(ShellThatOutlivesCtrlC));
    ASSERT_TRUE(T.WaitFor(Prompt));
    T.Type("\x03");
    EXPECT_EQ(T.Wait(), term::Exited(255));
    EXPECT_EQ(T.Trimmed(5), "^C");
    EXPECT_EQ(T.Modes(), T.StartModes());
    EXPECT_FALSE(fs::exists(Dir + "/large.dat"));
  }
  term::Session T(UnderShell(ShellThatOutlivesCtrlC));
  ASSERT_TRUE(T.WaitFor(Prompt));
  T.Type("x");
  ASSERT_TRUE(T.FeedUntil("90 %  left"));
  T.Type("\x03");
  T.Resume();
  EXPECT_EQ(T.Wait(), term::Exited(255));
  // At the next refresh point: "^C" after the progress line, then a line end.
  EXPECT_EQ(T.Trimmed(6).substr(T.Trimmed(6).size() - 2), "^C") << T.Dump();
  EXPECT_EQ(T.Cursor(), (term::Pos{7, 1}));
  EXPECT_EQ(T.Text().find("done !"), std::string::npos);
  EXPECT_EQ(T.Modes(), T.StartModes());
  EXPECT_FALSE(fs::exists(Dir + "/large.dat"));  // an unfinished file never takes the name
}

TEST_F(ScreenTest, ErrorsStandOnLinesOfTheirOwn) {
  fs::create_directory_symlink(Dir, Dir + "/ln");
  struct Case {
    const char* What;
    Bytes Keva;
    int Status;
    int Row;  // where the message stands
    std::string Message;
    std::string Script = "./t.exe";
  } Cases[] = {
      {"wrong signature", B("KV?"), 1, 6, "Error: Not a keva file !"},
      {"data ends early", kevatest::KevaFile(100, "part.dat", 2, B(std::string("\0abc", 4))), 1, 7,
       "Error: The keva data ends too early, the file is incomplete !"},
      {"unsafe name", kevatest::Compress(B("x"), "../x"), 1, 6,
       "Error: Unsafe file name in the keva file, nothing extracted: ../x"},
      {"a folder that is a symbolic link", kevatest::Compress(B("x"), "ln/x"), 1, 6,
       "Error: A folder in the file name is a symbolic link, nothing extracted: ln/x"},
      {"no name, standard output a terminal", kevatest::Compress(B("x"), ""), 1, 6,
       "Error: The keva file names no file, and standard output is a terminal !",
       "./t.exe >/dev/tty"},
  };
  for (const Case& C : Cases) {
    MakeExe(C.Keva);
    term::Session T(UnderShell(C.Script));
    ASSERT_TRUE(T.WaitFor(Prompt));
    T.Type("x");
    EXPECT_EQ(T.Wait(), term::Exited(C.Status)) << C.What;
    EXPECT_EQ(T.Trimmed(C.Row - 1), "") << C.What << T.Dump();
    EXPECT_EQ(T.Trimmed(C.Row), C.Message) << C.What << T.Dump();
    EXPECT_EQ(T.Modes(), T.StartModes()) << C.What;
  }
}

TEST_F(ScreenTest, RunTimeErrorGoesToStandardOutputAndRestoresTheTerminal) {
  MakeExe(kevatest::Compress(B("x"), "nodir/x.txt"));
  term::Session T(UnderShell());
  ASSERT_TRUE(T.WaitFor(Prompt));
  T.Type("x");
  EXPECT_EQ(T.Wait(), term::Exited(3));
  EXPECT_EQ(T.Stdout().rfind("Runtime error 003 at ", 0), 0u) << T.Stdout();
  // Nothing about the header; the run-time error said in words.
  EXPECT_EQ(T.Text(),
            "\n" + Banner + "\n\n" + Prompt +
                "\nt.exe: cannot create nodir/x.txt: path not found (is a folder missing?)");
  EXPECT_EQ(T.Modes(), T.StartModes());
}

// An announcement wider than the screen wraps; the progress line and the
// closing lines go below the wrapped text, where the cursor really is.
TEST_F(ScreenTest, LongAnnouncementWrapsAndTheLinesFollowIt) {
  std::string Name(200, 'n');
  std::string Exe = MakeExe(kevatest::Compress(B("wrapped"), Name));
  term::Session T(UnderShell());
  ASSERT_TRUE(T.WaitFor(Prompt));
  T.Type("x");
  EXPECT_EQ(T.Wait(), term::Exited(0));
  std::string Announcement = "Decompressing " + Exe + " to " + Name.substr(0, 79) + "  ";
  ASSERT_NE(Announcement.size() % 80, 0u);
  int Rows = static_cast<int>((Announcement.size() + 79) / 80);
  std::string Shown;
  for (int R = 5; R < 5 + Rows; ++R) Shown += T.Line(R);
  EXPECT_EQ(Shown.substr(0, Announcement.size()), Announcement);
  EXPECT_EQ(T.Trimmed(5 + Rows), "");
  EXPECT_EQ(T.Trimmed(6 + Rows), "done !");
  EXPECT_TRUE(Contents(Name.substr(0, 79)) == B("wrapped"));
}

// Started at the bottom of the screen, every line scrolls the screen up; the
// progress line's place comes from the terminal's cursor report.
TEST_F(ScreenTest, StartedAtTheBottomOfTheScreen) {
  std::string Exe = MakeExe(kevatest::Compress(kevatest::SampleData(100000, 3), "b.dat"));
  term::Session T(
      UnderShell("i=0; while [ $i -lt 30 ]; do echo >/dev/tty; i=$((i+1)); done; ./t.exe"));
  ASSERT_TRUE(T.WaitFor(Prompt));
  EXPECT_EQ(T.Trimmed(24), Prompt) << T.Dump();
  T.Type("x");
  EXPECT_EQ(T.Wait(), term::Exited(0));
  EXPECT_EQ(T.Trimmed(21), Prompt);
  EXPECT_EQ(T.Trimmed(22), "Decompressing " + Exe + " to b.dat");
  EXPECT_EQ(T.Trimmed(23), "");
  EXPECT_EQ(T.Trimmed(24), "done !");
  EXPECT_EQ(T.Modes(), T.StartModes());
}

// A terminal that answers the position request only after the program has
// stopped waiting: the late answer is read and dropped, not left for the
// shell, which finds no stray input after the program. The program is held
// at its work (its bytes go to a pipe read only after a second) until the
// answer has come.
TEST_F(ScreenTest, ALateCursorReportIsNotLeftForTheShell) {
  MakeExe(kevatest::Compress(kevatest::SampleData(400000, 6), ""));
  term::Session T(
      UnderShell("./t.exe | (sleep 1; cat >/dev/null); stty -icanon min 0 time 3; cat >left"));
  ASSERT_TRUE(T.WaitFor(Prompt));
  T.Type("x");
  // Up to the line end after the announcement: the request that follows is
  // not shown, so not answered, until the terminal resumes.
  ASSERT_TRUE(T.FeedUntil(" to   \r"));
  usleep(600000);  // well past the program's wait for the answer
  T.Resume();
  EXPECT_EQ(T.Wait(), term::Exited(0));
  EXPECT_EQ(T.Trimmed(7), "done !") << T.Dump();
  EXPECT_TRUE(Contents("left").empty()) << "left for the shell: " << Contents("left").size();
}

// With TERM=dumb no position request is sent; the program places its lines
// where it counts the cursor to be. Started at the bottom of the screen,
// that count (row 4 for the prompt) is not where the prompt really stands.
TEST_F(ScreenTest, ADumbTerminalIsNotAskedWhereTheCursorIs) {
  MakeExe(kevatest::Compress(kevatest::SampleData(100000, 3), "b.dat"));
  for (const char* Term : {"TERM=dumb", "TERM"}) {
    term::Options O =
        UnderShell("i=0; while [ $i -lt 30 ]; do echo >/dev/tty; i=$((i+1)); done; ./t.exe");
    O.Env = {Term};
    term::Session T(O);
    ASSERT_TRUE(T.WaitFor(Prompt));
    T.Type("x");
    EXPECT_EQ(T.Wait(), term::Exited(0));
    EXPECT_EQ(T.Trimmed(7), "done !") << Term << T.Dump();
    EXPECT_EQ(T.Modes(), T.StartModes());
    fs::remove(Dir + "/b.dat");
  }
}

TEST_F(ScreenTest, WithoutATerminalTheKeyComesFromStandardInput) {
  MakeExe(kevatest::Compress(B("no tty"), "n.txt"));
  term::Options O;
  O.Argv = {Dir + "/t.exe"};
  O.Dir = Dir;
  O.NoTty = true;
  O.Stdin = "x";
  term::Session T(O);
  EXPECT_EQ(T.Wait(), term::Exited(0));
  EXPECT_EQ(T.Text(), "");  // nothing reaches a screen
  EXPECT_NE(T.Stderr().find("done !"), std::string::npos);
  EXPECT_TRUE(Contents("n.txt") == B("no tty"));
}

// A folder: the greeting names its command before the key; the question
// comes before an existing folder is replaced; Ctrl-C during the work
// leaves neither the folder nor its temporary folder.
TEST_F(ScreenTest, AFolderOnTheScreen) {
  kevatest::TarBuilder Tar;
  Tar.Folder("d/");
  for (int I = 0; I < 8; ++I) {
    Bytes Part = kevatest::SampleData(1 << 20, I);
    Tar.File("d/part" + std::to_string(I), std::string(Part.begin(), Part.end()));
  }
  MakeExe(kevatest::FolderKeva(Dir, Tar.End(), "d", "./setup \x1b[2J"));
  auto Others = [&] {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir))
      if (E.path().filename() != "t.exe") Names.push_back(E.path().filename());
    return Names;
  };
  {
    term::Session T(UnderShell(ShellThatOutlivesCtrlC));
    ASSERT_TRUE(T.WaitFor(Prompt));
    EXPECT_EQ(T.Trimmed(4), "Then it runs, in the folder: ./setup ?[2J") << T.Dump();
    T.Type("x");
    ASSERT_TRUE(T.FeedUntil("90 %  left"));
    T.Type("\x03");
    T.Resume();
    EXPECT_EQ(T.Wait(), term::Exited(255));
    EXPECT_EQ(T.Modes(), T.StartModes());
    EXPECT_EQ(Others(), std::vector<std::string>{}) << T.Dump();
  }
  const std::string Question = "d exists. Replace it? [y/N]";
  for (const char* Answer : {"n", "y"}) {
    fs::create_directory(Dir + "/d");
    kevatest::WriteFile(Dir + "/d/old", B("x"));
    term::Session T(UnderShell("./t.exe -x"));
    ASSERT_TRUE(T.WaitFor(Prompt));
    T.Type("x");
    ASSERT_TRUE(T.WaitFor(Question)) << T.Dump();
    T.Type(Answer);
    EXPECT_EQ(T.Wait(), term::Exited(*Answer == 'y' ? 0 : 1)) << T.Dump();
    EXPECT_EQ(fs::exists(Dir + "/d/old"), *Answer == 'n') << Answer;
    EXPECT_EQ(fs::exists(Dir + "/d/part7"), *Answer == 'y') << Answer;
    EXPECT_EQ(Others(), std::vector<std::string>{"d"});
    fs::remove_all(Dir + "/d");
  }
}

}  // namespace
