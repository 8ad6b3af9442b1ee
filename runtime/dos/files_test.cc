// The DOS file layer (files.cc) under the shared file code (runtime/files.cc),
// on the host's DOS (fakedos.h): full disks, the names DOS will not have
// replaced, the stamp a finished file gets. DOSBox reports a full disk
// wrongly, so a full disk is tried here.
#include "runtime/files.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/dos/fakedos.h"
#include "runtime/dos/filetime.h"
#include "runtime/errors.h"
#include "runtime/system.h"

// The rest of the DOS services, for the shared code to link against: no
// screen, no keys, no breaks; the end of the program is a test failure.
namespace runtime::sys {
void OpenConsole() {}
bool HasTerminal() {
  return false;
}
uint8_t WriteScreen(const char*, int) {
  return 0;
}
void MoveCursor(uint8_t, uint8_t) {}
bool AskCursor(uint8_t&, uint8_t&) {
  return false;
}
void ScreenSize(int& Rows, int& Cols) {
  Rows = 25, Cols = 80;
}
bool StandardOutputIsTerminal() {
  return false;
}
uint8_t ReadKey(bool& NoKey) {
  return NoKey = true, 27;
}
bool BreakPending() {
  return false;
}
void ClearBreak() {}
void DropTypedKeys() {}
void CloseConsole() {}
void ExitProgram(uint8_t Status) {
  ADD_FAILURE() << "the program ended with status " << int(Status);
  std::abort();
}
uint32_t PlaceOf(const void*) {
  return 0;
}
void WriteStandardOutput(const char*, int) {}
uint8_t OpenOwnFile(Handle&) {
  return 2;
}
bool IsOwnFile(const char*) {
  return false;
}
}  // namespace runtime::sys

namespace dos {
void KeepFolderOf(const char*) {}
}  // namespace dos

namespace runtime {
Text ParamStr(int) {
  return TextOf("C:\\TEST.EXE");
}
}  // namespace runtime

namespace {

using fakedos::TheDisk;

constexpr char Old[] = "the old file";

class DosFileLayer : public testing::Test {
 protected:
  void SetUp() override {
    fakedos::Reset();
    TheDisk().Folders.insert("SUB");
    TheDisk().Files["OUT.BIN"] = Old;
    runtime::SetIOChecking(false);
  }
  void TearDown() override {
    runtime::AbandonUnfinishedFiles();
    runtime::SetIOChecking(true);
    EXPECT_EQ(TheDisk().OpenHandles, 0);
  }

  // Makes OUT.BIN anew, as the programs make their output.
  void Begin() {
    runtime::Assign(F, runtime::TextOf("OUT.BIN"));
    runtime::Rewrite(F);
    ASSERT_EQ(runtime::IOResult(), 0);
  }

  // Every name on the disk, joined by blanks.
  std::string Names() {
    std::string All;
    for (const auto& [Name, Bytes] : TheDisk().Files) All += (All.empty() ? "" : " ") + Name;
    return All;
  }

  runtime::File F{};
  std::string Block = std::string(500, 'b');
  std::string Tail = "the tail";  // shorter than the file layer's buffer: it waits there
};

// DOS stores what fits and says nothing: a write without a count that comes
// up short is failure 101, wherever the disk fills up, and the new file is
// given up so the name keeps what it held.
TEST_F(DosFileLayer, AFullDiskLeavesTheOldFile) {
  struct Case {
    size_t Free;
    int FailingWrite;  // 0, 1: the blocks; 2: the tail, written as the file is closed
  } Cases[] = {{0, 0}, {100, 0}, {500, 1}, {500 + 500 + 3, 2}};
  for (const Case& C : Cases) {
    SetUp();
    TheDisk().Free = C.Free;
    Begin();
    const std::string* Parts[] = {&Block, &Block, &Tail};
    for (int Part = 0; Part <= C.FailingWrite; ++Part)
      runtime::BlockWrite(F, Parts[Part]->data(), uint32_t(Parts[Part]->size()));
    if (C.FailingWrite == 2) runtime::Close(F);
    EXPECT_EQ(runtime::IOResult(), 101) << C.Free;
    runtime::AbandonUnfinishedFiles();
    EXPECT_EQ(Names(), "OUT.BIN") << C.Free;
    EXPECT_EQ(TheDisk().Files["OUT.BIN"], Old) << C.Free;
    EXPECT_EQ(TheDisk().OpenHandles, 0) << C.Free;
  }
}

// A write that asks for the count is no failure when the disk fills up.
TEST_F(DosFileLayer, ACountedWriteOnAFullDiskGivesTheCountStored) {
  TheDisk().Free = 100;
  Begin();
  uint32_t Stored = 0;
  runtime::BlockWrite(F, Block.data(), uint32_t(Block.size()), Stored);
  EXPECT_EQ(Stored, 100u);
  EXPECT_EQ(runtime::IOResult(), 0);
}

TEST_F(DosFileLayer, AFinishedFileTakesTheNamesPlaceWithItsStamp) {
  Begin();
  runtime::BlockWrite(F, Block.data(), uint32_t(Block.size()));
  runtime::BlockWrite(F, Tail.data(), uint32_t(Tail.size()));
  EXPECT_EQ(TheDisk().Files["OUT.BIN"], Old) << "the name keeps what it held until the close";
  runtime::SetStamp(F, {.Permissions = 0444, .Timed = true, .Time = 951827696});
  runtime::Close(F);
  EXPECT_EQ(runtime::IOResult(), 0);
  EXPECT_EQ(Names(), "OUT.BIN");
  EXPECT_EQ(TheDisk().Files["OUT.BIN"], Block + Tail);
  // 2000-02-29 12:34:56, and no write permission: marked read-only.
  EXPECT_EQ(TheDisk().Stamps["OUT.BIN"].Date, (20 << 9) | (2 << 5) | 29);
  EXPECT_EQ(TheDisk().Stamps["OUT.BIN"].Time, (12 << 11) | (34 << 5) | 28);
  EXPECT_TRUE(TheDisk().ReadOnly.count("OUT.BIN"));
}

TEST_F(DosFileLayer, AFileWithoutAStampGetsNoTimeAndStaysWritable) {
  Begin();
  runtime::BlockWrite(F, Tail.data(), uint32_t(Tail.size()));
  runtime::Close(F);
  EXPECT_EQ(runtime::IOResult(), 0);
  EXPECT_EQ(TheDisk().Files["OUT.BIN"], Tail);
  EXPECT_FALSE(TheDisk().Stamps.count("OUT.BIN"));
  EXPECT_FALSE(TheDisk().ReadOnly.count("OUT.BIN"));
}

// Refused before anything is made, as on Linux: a folder, a device in a
// name taken from a file (DOS finds them in every folder and with any
// extension), a file marked read-only (5), and a folder that is not there
// (3).
TEST_F(DosFileLayer, NamesThatCannotBeReplacedAreRefusedBeforeAnythingIsMade) {
  TheDisk().Files["RO.TXT"] = Old;
  TheDisk().ReadOnly.insert("RO.TXT");
  struct Case {
    const char* Name;
    uint8_t Code;
  } Cases[] = {{"SUB", 5},          {"SUB\\", 5},  {"NUL", 5},
               {"SUB\\CON.TXT", 5}, {"RO.TXT", 5}, {"NONE\\X", 3}};
  for (const Case& C : Cases) {
    runtime::Assign(F, runtime::TextOf(C.Name));
    runtime::Rewrite<runtime::Folders::Beneath>(F, 0666);
    EXPECT_EQ(runtime::IOResult(), C.Code) << C.Name;
    EXPECT_EQ(Names(), "OUT.BIN RO.TXT") << C.Name;
    EXPECT_EQ(TheDisk().OpenHandles, 0) << C.Name;
  }
}

// A device in a name the user typed is written directly and closed, never
// replaced: nothing is made beside it.
TEST_F(DosFileLayer, ADeviceTheUserNamesIsWrittenDirectly) {
  for (const char* Name : {"NUL", "SUB\\CON.TXT"}) {
    runtime::Assign(F, runtime::TextOf(Name));
    runtime::Rewrite(F);
    EXPECT_EQ(runtime::IOResult(), 0) << Name;
    runtime::BlockWrite(F, "bytes", 5);
    runtime::Close(F);
    EXPECT_EQ(runtime::IOResult(), 0) << Name;
    EXPECT_EQ(Names(), "OUT.BIN") << Name;
    EXPECT_EQ(TheDisk().OpenHandles, 0) << Name;
  }
}

TEST_F(DosFileLayer, TheSizeLeavesThePositionWhereItWas) {
  // Longer than the file layer's buffer, so that reads after the size come
  // from DOS's position too, not only from bytes read ahead before it.
  const std::string Long = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  TheDisk().Files["OUT.BIN"] = Long;
  runtime::Assign(F, runtime::TextOf("OUT.BIN"));
  runtime::FileMode = 0;
  runtime::Reset(F);
  runtime::FileMode = 2;
  char Got[25] = {};
  uint32_t Count;
  runtime::BlockRead(F, Got, 4, Count);
  EXPECT_EQ(runtime::FileSize(F), int64_t(Long.size()));
  runtime::BlockRead(F, Got, 24, Count);
  EXPECT_EQ(std::string(Got, Count), Long.substr(4, 24));
  runtime::Seek(F, 100);  // past the end: accepted, and nothing is read there
  runtime::BlockRead(F, Got, 4, Count);
  EXPECT_EQ(Count, 0u);
  runtime::Close(F);
  EXPECT_EQ(runtime::IOResult(), 0);
}

// Names of one file, however they are spelt, are one full name to DOS.
TEST_F(DosFileLayer, OneFileUnderTwoSpellingsIsTheSameFile) {
  runtime::File G{};
  runtime::Assign(F, runtime::TextOf("sub/a.txt"));
  runtime::Assign(G, runtime::TextOf("SUB\\A.TXT"));
  EXPECT_TRUE(runtime::SameFile(F, G));
  runtime::Assign(G, runtime::TextOf("A.TXT"));
  EXPECT_FALSE(runtime::SameFile(F, G));
  runtime::Assign(G, runtime::TextOf("NONE\\A.TXT"));  // no full name for a missing folder
  EXPECT_FALSE(runtime::SameFile(F, G));
}

// Enters Name as -d does, and checks that Name is given back as it was.
void Enter(const std::string& Name) {
  std::string Changed = Name;
  runtime::EnterFolder(Changed.data());
  EXPECT_EQ(Changed, Name);
}

// -d: the folder and the missing ones above it are made, as mkdir -p does.
TEST_F(DosFileLayer, EnterFolderMakesTheFolderAndItsMissingParents) {
  Enter("NEW");
  EXPECT_EQ(runtime::IOResult(), 0);
  EXPECT_TRUE(TheDisk().Folders.count("NEW"));
  EXPECT_EQ(TheDisk().Current, "NEW");
  Enter("SUB");  // there already
  EXPECT_EQ(runtime::IOResult(), 0);
  EXPECT_EQ(TheDisk().Current, "SUB");
  Enter("NONE\\DEEPER/NEW\\");
  EXPECT_EQ(runtime::IOResult(), 0);
  EXPECT_TRUE(TheDisk().Folders.count("NONE") && TheDisk().Folders.count("NONE\\DEEPER"));
  EXPECT_EQ(TheDisk().Current, "NONE\\DEEPER/NEW\\");
  TheDisk().Files["FILE"] = {};
  Enter("FILE\\NEW");  // a file in the way: the folder below cannot be made
  EXPECT_EQ(runtime::IOResult(), 3);
}

TEST(DosTimeOf, PacksTheDateAndTimeFrom1980To2107) {
  struct Case {
    int64_t Time;
    bool Held;
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  } Cases[] = {
      {315532800, true, 1980, 1, 1, 0, 0, 0},
      {951827696, true, 2000, 2, 29, 12, 34, 56},
      {4107542399, true, 2100, 2, 28, 23, 59, 58},  // to two seconds
      {4107542400, true, 2100, 3, 1, 0, 0, 0},      // 2100 is no leap year
      {4354819199, true, 2107, 12, 31, 23, 59, 58},
      {315532799, false},
      {4354819200, false},
      {-1, false},
  };
  for (const Case& C : Cases) {
    uint16_t Date = 0, Clock = 0;
    ASSERT_EQ(dos::DosTimeOf(C.Time, Date, Clock), C.Held) << C.Time;
    if (!C.Held) continue;
    EXPECT_EQ(Date, ((C.Year - 1980) << 9) | (C.Month << 5) | C.Day) << C.Time;
    EXPECT_EQ(Clock, (C.Hour << 11) | (C.Minute << 5) | (C.Second / 2)) << C.Time;
  }
}

}  // namespace
