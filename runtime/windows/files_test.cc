// The file layer on the Windows services, run under Wine: the rules of
// files made beside their names, what stands at a name, links, the stamp,
// the identity of files, folders, and the codes of failures.
#include "runtime/files.h"

#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/cmdline.h"
#include "runtime/errors.h"
#include "runtime/system.h"

namespace runtime {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder, named relative to it as the programs
// name their files, with unchecked I/O, so failures show as IOResult codes.
// The folder lies in one of the test's own, where a name that escapes it
// would land. (Links are tested end to end: Wine makes no links itself, but
// shows a folder that is a Unix symbolic link as a reparse point.)
class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Home = fs::current_path();
    Parent = fs::temp_directory_path() / ("files_test_" + std::to_string(GetCurrentProcessId()));
    Dir = Parent / "work";
    fs::remove_all(Parent);
    fs::create_directories(Dir);
    fs::current_path(Dir);
    SetIOChecking(false);
    IOResult();
    FileMode = 2;
  }
  void TearDown() override {
    AbandonUnfinishedFiles();
    if (F.Open) Close(F);
    SetIOChecking(true);
    fs::current_path(Home);
    for (const auto& E : fs::recursive_directory_iterator(Parent))
      SetFileAttributesW(E.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(Parent);
  }
  static void Put(const std::string& Name, const std::string& Bytes) {
    std::ofstream(Name, std::ios::binary) << Bytes;
  }
  static std::string Get(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  // The names in Folder, temporary files included.
  static std::vector<std::string> Names(const fs::path& Folder = ".") {
    std::vector<std::string> Out;
    for (const auto& E : fs::directory_iterator(Folder))
      Out.push_back(E.path().filename().string());
    std::sort(Out.begin(), Out.end());
    return Out;
  }
  // Starts a file for Name and writes Bytes to it; gives the failure code.
  uint8_t Make(const std::string& Name, const std::string& Bytes, Folders How = Folders::AsGiven) {
    Assign(F, TextOf(Name.c_str()));
    if (How == Folders::Beneath)
      Rewrite<Folders::Beneath>(F, 0666);
    else
      Rewrite(F, 0666);
    if (uint8_t Code = IOResult()) return Code;
    BlockWrite(F, Bytes.data(), static_cast<uint32_t>(Bytes.size()));
    return IOResult();
  }

  fs::path Home, Parent, Dir;
  File F{};
};

TEST_F(WindowsFilesTest, ANewFileTakesItsNamesPlaceOnlyWhenItIsClosed) {
  fs::create_directories("sub");
  Put("out.txt", "old");
  for (const std::string Name : {"out.txt", "sub/out.txt", "sub\\new.txt"}) {
    ASSERT_EQ(Make(Name, "new"), 0) << Name;
    EXPECT_NE(Get(Name), "new") << Name;  // the old file, or none
    Close(F);
    EXPECT_EQ(IOResult(), 0) << Name;
    EXPECT_EQ(Get(Name), "new") << Name;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"out.txt", "sub"}));  // no temporary file left
  EXPECT_EQ(Names("sub"), (std::vector<std::string>{"new.txt", "out.txt"}));
}

// A run that ends before the close leaves the name as it was: an old file
// keeps its bytes, a missing one stays missing, and the temporary file is
// gone, as its handle closes (it is marked for deletion until it takes its
// name, so the control handler has nothing to remove when the console
// closes).
TEST_F(WindowsFilesTest, AFileGivenUpLeavesItsNameAsItWas) {
  Put("keep.txt", "old");
  ASSERT_EQ(Make("keep.txt", "half"), 0);
  FlushAllFiles();
  EXPECT_EQ(Names().size(), 2u);  // keep.txt and the temporary file
  AbandonUnfinishedFiles();
  EXPECT_EQ(Get("keep.txt"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"keep.txt"});

  ASSERT_EQ(Make("new.txt", "half"), 0);
  sys::DiscardAllTemporaries();
  AbandonUnfinishedFiles();
  EXPECT_EQ(Names(), std::vector<std::string>{"keep.txt"});
}

TEST_F(WindowsFilesTest, WhatStandsAtTheNameIsNeverWrittenThrough) {
  fs::create_directories("folder");
  Put("locked.txt", "read-only");
  SetFileAttributesW(L"locked.txt", FILE_ATTRIBUTE_READONLY);
  Put("other.txt", "other name's bytes");
  ASSERT_TRUE(CreateHardLinkW(L"hard.txt", L"other.txt", nullptr));
  struct Case {
    std::string Name;
    Folders How;
    uint8_t Code;
  } Cases[] = {
      {"hard.txt", Folders::Beneath, 0},       // replaced: the other name keeps its bytes
      {"folder", Folders::AsGiven, 5},         // a folder is never replaced
      {"locked.txt", Folders::AsGiven, 5},     // nor a file marked read-only
      {"missing/x.txt", Folders::AsGiven, 3},  // a missing folder
      {"missing/x.txt", Folders::Beneath, 3},
      {"folder/", Folders::Beneath, 5},   // a folder's name: no file to make,
      {"missing/", Folders::AsGiven, 3},  // or a missing folder
      {"\xff.txt", Folders::AsGiven, 3},  // no UTF-8: no name to give the system
      {"NUL", Folders::AsGiven, 0},       // a device the user names is written directly
      {"dot.txt.", Folders::AsGiven, 0},  // read as Windows reads it: dot.txt
      // A name out of the current folder's tree ("..", ".. ", a root, a
      // drive) never comes here: the name rule refuses it first
      // (format/recordedname_test.cc).
      {"folder/./x.txt", Folders::Beneath, 0},  // "." stays where it is
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Make(C.Name, "new", C.How), C.Code) << C.Name;
    if (C.Code == 0) Close(F);
  }
  EXPECT_EQ(Get("hard.txt"), "new");
  EXPECT_EQ(Get("other.txt"), "other name's bytes");
  EXPECT_EQ(Get("locked.txt"), "read-only");
  EXPECT_TRUE(fs::is_directory("folder"));
  EXPECT_EQ(Names("folder"), std::vector<std::string>{"x.txt"});
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"dot.txt", "folder", "hard.txt", "locked.txt", "other.txt"}));
  EXPECT_FALSE(fs::exists("../up.txt"));
  EXPECT_FALSE(fs::exists("/abs.txt"));
}

// Of the permission bits only the owner's write bit has a Windows
// counterpart: without it the file is marked read-only.
TEST_F(WindowsFilesTest, TheStampGivesTheModificationTimeAndTheReadOnlyMark) {
  const int64_t Time = 1700000000;  // 2023-11-14 22:13:20 UTC
  struct Case {
    const char* Name;
    sys::FileStamp Stamp;
    bool ReadOnly;
  } Cases[] = {{"plain.txt", {0666, false, 0}, false},
               {"timed.txt", {0644, true, Time}, false},
               {"locked.txt", {0444, true, Time}, true}};
  for (const Case& C : Cases) {
    ASSERT_EQ(Make(C.Name, "stamped"), 0);
    SetStamp(F, C.Stamp);
    Close(F);
    EXPECT_EQ(IOResult(), 0) << C.Name;
    DWORD Attributes = GetFileAttributesW(fs::path(C.Name).c_str());
    EXPECT_EQ((Attributes & FILE_ATTRIBUTE_READONLY) != 0, C.ReadOnly) << C.Name;
    WIN32_FILE_ATTRIBUTE_DATA Data;
    ASSERT_TRUE(GetFileAttributesExW(fs::path(C.Name).c_str(), GetFileExInfoStandard, &Data));
    int64_t Written = ((static_cast<int64_t>(Data.ftLastWriteTime.dwHighDateTime) << 32) |
                       Data.ftLastWriteTime.dwLowDateTime) /
                          10000000 -
                      11644473600;
    if (C.Stamp.Timed)
      EXPECT_EQ(Written, Time) << C.Name;
    else
      EXPECT_GT(Written, Time) << C.Name;  // now
  }
}

TEST_F(WindowsFilesTest, OpenFailuresGiveTheirCodes) {
  fs::create_directories("folder");
  struct Case {
    const char* Name;
    uint8_t Code;
  } Cases[] = {{"absent.txt", 2}, {"nodir/absent.txt", 3}, {"folder", 5}, {"\xff", 3}};
  for (const Case& C : Cases) {
    Assign(F, TextOf(C.Name));
    Reset(F);
    EXPECT_EQ(IOResult(), C.Code) << C.Name;
    EXPECT_FALSE(F.Open) << C.Name;
  }
}

// The end of a pipe is the end of the input, and a pipe has no size.
TEST_F(WindowsFilesTest, APipeEndsWhenItsWriterHasGone) {
  HANDLE Read, Write;
  ASSERT_TRUE(CreatePipe(&Read, &Write, nullptr, 0));
  DWORD Done;
  ASSERT_TRUE(WriteFile(Write, "abc", 3, &Done, nullptr));
  CloseHandle(Write);
  char Buf[8];
  uint32_t Got = 9;
  EXPECT_EQ(sys::ReadFrom(Read, Buf, sizeof Buf, Got), 0);
  EXPECT_EQ(Got, 3u);
  EXPECT_EQ(sys::ReadFrom(Read, Buf, sizeof Buf, Got), 0);
  EXPECT_EQ(Got, 0u);
  int64_t Size = -1;
  EXPECT_EQ(sys::SizeOf(Read, Size), 0);
  EXPECT_EQ(Size, 0);
  CloseHandle(Read);
}

TEST_F(WindowsFilesTest, SameFileSeesOtherSpellingsAndTheProgramsOwnFile) {
  fs::create_directories("sub");
  Put("a.txt", "a");
  Put("b.txt", "b");
  ASSERT_TRUE(CreateHardLinkW(L"sub\\hard.txt", L"a.txt", nullptr));
  EXPECT_TRUE(sys::SameFile("a.txt", ".\\a.txt"));
  EXPECT_TRUE(sys::SameFile("a.txt", "sub/../a.txt"));
  EXPECT_TRUE(sys::SameFile("a.txt", "sub/hard.txt"));
  EXPECT_FALSE(sys::SameFile("a.txt", "b.txt"));
  EXPECT_FALSE(sys::SameFile("a.txt", "absent.txt"));
  Text Own = ParamStr(0);
  std::string OwnName(reinterpret_cast<const char*>(Own.Ch + 1), Own.Len);
  EXPECT_NE(OwnName.find("windows_runtime_test.exe"), std::string::npos) << OwnName;
  EXPECT_TRUE(sys::IsOwnFile(OwnName.c_str()));
  EXPECT_FALSE(sys::IsOwnFile("a.txt"));
}

// Enters Name as -d does, and checks that Name is given back as it was.
void Enter(const std::string& Name) {
  std::string Changed = Name;
  runtime::EnterFolder(Changed.data());
  EXPECT_EQ(Changed, Name);
}

// -d: the folder and the missing ones above it are made, as mkdir -p does.
TEST_F(WindowsFilesTest, EnterFolderMakesTheFolderAndItsMissingParents) {
  SetIOChecking(false);
  Enter("made");
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(fs::current_path(), Dir / "made");
  fs::current_path(Dir);
  Enter("made");  // there already
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(fs::current_path(), Dir / "made");
  fs::current_path(Dir);
  Enter("missing\\deeper/made\\");
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(fs::current_path(), Dir / "missing" / "deeper" / "made");
  fs::current_path(Dir);
  Put("file", "");
  Enter("file");
  EXPECT_NE(IOResult(), 0);
  Enter("file/below");
  EXPECT_NE(IOResult(), 0);
  EXPECT_EQ(fs::current_path(), Dir);
  SetIOChecking(true);
}

}  // namespace
}  // namespace runtime
