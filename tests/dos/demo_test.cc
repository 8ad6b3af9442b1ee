// DEMO.EXE (demo.cc) in DOSBox: the DOS run-time primitives end to end, the
// way a user meets them: the screen, the keys, the breaks, the files and the
// exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/dos/dosbox.h"

namespace {

namespace fs = std::filesystem;

constexpr int BlockSize = 500;  // the demo copies one block per timer tick

std::string Bytes(size_t Count) {
  std::string S(Count, '\0');
  for (size_t I = 0; I < Count; ++I) S[I] = static_cast<char>((I * 7 + I / 251) & 0xFF);
  return S;
}

using dosbox::ReadFile;
using dosbox::WriteFile;

// A drive with DEMO.EXE carrying Tail behind it, and an OUT.BIN from before.
std::string DriveWithDemo(const std::string& Tail) {
  std::string C = dosbox::NewDrive();
  WriteFile(fs::path(C) / "DEMO.EXE", ReadFile(KEVA_DOS_TEST_DIR "/DEMO.EXE") + Tail);
  WriteFile(fs::path(C) / "OUT.BIN", "the old file");
  return C;
}

// The names in Drive that the demo's temporary files would have.
std::vector<std::string> TempFiles(const std::string& Drive) {
  std::vector<std::string> Found;
  for (const auto& E : fs::recursive_directory_iterator(Drive))
    if (E.path().extension() == ".TMP") Found.push_back(E.path().string());
  return Found;
}

// The key's row: its codes, and the mark the cursor test puts at column 60.
std::string KeyRow(const std::string& Shown) {
  return Shown + std::string(59 - Shown.size(), ' ') + "<";
}

dosbox::Result RunDemo(const std::string& Drive, const std::string& Keys,
                       const std::string& Target = "OUT.BIN") {
  return dosbox::Run({.Command = {"DEMO.EXE", "7", Target}, .Keys = Keys, .Drive = Drive});
}

TEST(DosDemo, AKeyRunsItThroughToTheFileAndTheStatus) {
  std::string Tail = Bytes(800);  // 500 of 800 leave 37.5 %, written 38
  std::string C = DriveWithDemo(Tail);
  dosbox::Result R = RunDemo(C, "1E61");
  ASSERT_EQ(R.ExitCode, 7) << R;
  EXPECT_EQ(R.HowEnded, 0);
  EXPECT_EQ(R.Text(),
            "KEVAEXE DOS demo\n"
            "Program: C:\\DEMO.EXE\n"
            "Arguments: 2 [7] [OUT.BIN] []\n"
            "Screen: 80x25\n"
            "Press a key.. ESC to abort\n" +
                KeyRow("Key: 97") +
                "\n"
                "Cursor: 1,7 stays\n"
                "wrap-line wrap-line wrap-line wrap-line wrap-line wrap-line wrap-line wrap-line\n"
                "wrap-line wrap-line\n"
                "Through KEVA0000.TMP\n"
                "Block 1, 38 % left\n"
                "Block 2, 0 % left\n"
                "Copied 800 bytes")
      << R;
  EXPECT_EQ(R.CursorX, 1);
  EXPECT_EQ(R.CursorY, 14);
  // The old file is replaced whole; the write of no bytes after a seek to 0
  // left the file as it was (DOS itself would have cut it there).
  EXPECT_EQ(ReadFile(fs::path(C) / "OUT.BIN"), Tail);
  EXPECT_TRUE(TempFiles(C).empty());
}

TEST(DosDemo, NoBytesBehindTheProgramMakeAnEmptyFile) {
  std::string C = DriveWithDemo("");
  dosbox::Result R = RunDemo(C, "1C0D");
  ASSERT_EQ(R.ExitCode, 7) << R;
  EXPECT_EQ(R.Row(6), KeyRow("Key: 13"));
  EXPECT_EQ(R.Row(11), "Copied 0 bytes");
  EXPECT_EQ(ReadFile(fs::path(C) / "OUT.BIN"), "");
  EXPECT_TRUE(TempFiles(C).empty());
}

TEST(DosDemo, TheTemporaryFileLiesInTheTargetsFolder) {
  std::string Tail = Bytes(700);
  std::string C = DriveWithDemo(Tail);
  fs::create_directory(fs::path(C) / "SUB");
  WriteFile(fs::path(C) / "SUB" / "KEVA0000.TMP", "someone else's");
  dosbox::Result R = RunDemo(C, "1E61", "SUB\\NEW.BIN");
  ASSERT_EQ(R.ExitCode, 7) << R;
  EXPECT_EQ(R.Row(10), "Through SUB\\KEVA0001.TMP");
  EXPECT_EQ(ReadFile(fs::path(C) / "SUB" / "NEW.BIN"), Tail);
  // The name taken is left alone; the one used is gone.
  EXPECT_EQ(ReadFile(fs::path(C) / "SUB" / "KEVA0000.TMP"), "someone else's");
  EXPECT_EQ(TempFiles(C).size(), 1u);
  EXPECT_EQ(ReadFile(fs::path(C) / "OUT.BIN"), "the old file");
}

TEST(DosDemo, KeysGiveTheirCodes) {
  struct Case {
    const char* Keys;
    const char* Shown;
  } Cases[] = {
      {"1E61", "Key: 97"},     // a
      {"1C0D", "Key: 13"},     // Enter
      {"4800", "Key: 0 72"},   // Up: no character, then the scan code
      {"48E0", "Key: 0 72"},   // the grey Up of an enhanced keyboard
      {"3B00", "Key: 0 59"},   // F1
      {"8500", "Key: 0 133"},  // F11
      {"1E00", "Key: 0 30"},   // Alt-A
      {"00E0", "Key: 224"},    // character E0h typed with Alt and the keypad
  };
  for (const Case& K : Cases) {
    std::string C = DriveWithDemo("");
    dosbox::Result R = RunDemo(C, K.Keys);
    EXPECT_EQ(R.ExitCode, 7) << K.Keys << R;
    EXPECT_EQ(R.Row(6), KeyRow(K.Shown)) << K.Keys << R;
  }
}

TEST(DosDemo, EscAtThePromptEndsWithStatusOneAndNoFile) {
  std::string C = DriveWithDemo(Bytes(600));
  dosbox::Result R = RunDemo(C, "011B");
  EXPECT_EQ(R.ExitCode, 1) << R;
  EXPECT_EQ(R.Row(5), "Press a key.. ESC to abort");
  EXPECT_EQ(R.Row(6), "");
  EXPECT_EQ(R.CursorY, 6);
  EXPECT_EQ(ReadFile(fs::path(C) / "OUT.BIN"), "the old file");
  EXPECT_TRUE(TempFiles(C).empty());
}

// A break at the prompt ends the run with "^C" at the cursor and status 255;
// a Ctrl-C typed ahead, before the program started, at its first write.
TEST(DosDemo, BreaksAtThePromptOrTypedAhead) {
  struct Case {
    const char* Keys;
    int Row;  // where "^C" stands
  } Cases[] = {{"+5 2E03", 6}, {"+5 BRK", 6}, {"2E03", 1}};
  for (const Case& K : Cases) {
    std::string C = DriveWithDemo(Bytes(600));
    dosbox::Result R = RunDemo(C, K.Keys);
    EXPECT_EQ(R.ExitCode, 255) << K.Keys << R;
    EXPECT_EQ(R.Row(K.Row), "^C") << K.Keys << R;
    EXPECT_EQ(R.Row(K.Row + 1), "");
    EXPECT_EQ(R.CursorX, 1);
    EXPECT_EQ(R.CursorY, K.Row + 1);
    EXPECT_EQ(ReadFile(fs::path(C) / "OUT.BIN"), "the old file");
  }
}

// A break while the blocks are copied: "^C" on a line of its own at the next
// console write, status 255, the temporary file deleted and the old file
// whole. Ctrl-C is a key that waits in the BIOS buffer (DOS never sees it:
// keys are read through the BIOS); Ctrl-Break goes through INT 1Bh.
TEST(DosDemo, BreaksDuringTheWorkLeaveTheOldFile) {
  for (const char* Break : {"2E03", "BRK"}) {
    std::string C = DriveWithDemo(Bytes(20 * BlockSize));
    dosbox::Result R = RunDemo(C, std::string("1E61 +8 ") + Break);
    EXPECT_EQ(R.ExitCode, 255) << Break << R;
    std::string Text = R.Text();
    size_t At = Text.find("\n^C");
    ASSERT_NE(At, std::string::npos) << Break << R;
    EXPECT_EQ(Text.substr(At), "\n^C") << "nothing follows the break";
    EXPECT_NE(Text.rfind("\nBlock ", At), std::string::npos) << "the work had begun" << R;
    EXPECT_EQ(Text.find("Block 20,"), std::string::npos) << "and not ended" << R;
    EXPECT_EQ(ReadFile(fs::path(C) / "OUT.BIN"), "the old file") << Break;
    EXPECT_TRUE(TempFiles(C).empty()) << Break;
  }
}

TEST(DosDemo, TheScreenScrollsAtTheBottom) {
  std::string Tail = Bytes(20 * BlockSize);
  std::string C = DriveWithDemo(Tail);
  dosbox::Result R = RunDemo(C, "1E61");
  ASSERT_EQ(R.ExitCode, 7) << R;
  // 31 lines were written on 25 rows, and the cursor stands on a 32nd: the
  // first seven went off the top.
  EXPECT_EQ(R.Row(1).substr(0, 10), "wrap-line ") << R;
  EXPECT_EQ(R.Row(3), "Through KEVA0000.TMP");
  EXPECT_EQ(R.Row(22), "Block 19, 5 % left");
  EXPECT_EQ(R.Row(23), "Block 20, 0 % left");
  EXPECT_EQ(R.Row(24), "Copied 10000 bytes");
  EXPECT_EQ(R.Row(25), "");
  EXPECT_EQ(R.CursorY, 25);
  EXPECT_EQ(ReadFile(fs::path(C) / "OUT.BIN"), Tail);
}

TEST(DosBoxHarness, AProgramThatCannotStartIsNoExitCode) {
  std::string C = dosbox::NewDrive();
  dosbox::Result R = dosbox::Run({.Command = {"NONE.EXE"}, .Drive = C});
  EXPECT_FALSE(R.TimedOut);
  EXPECT_EQ(R.ExitCode, -1);
  EXPECT_EQ(R.StartError, 2) << R;  // file not found
}

}  // namespace
