// The Windows self-extractor under Wine without a terminal (no console: the
// messages on standard error, the key from standard input): the files it
// makes and leaves, its statuses and messages. The KEVA files of the Linux
// tests and of the fuzz corpus give the same bytes, statuses and messages
// as the Linux self-extractor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/kevastream.h"
#include "tests/windows/sfx_runs.h"

namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;
using kevatest::StreamBuilder;

using namespace wine;

class WineSfxFilesTest : public SfxRuns {};

TEST_F(WineSfxFilesTest, RebuildsAFileOfSeveralMiBAndEachMessageOnce) {
  Bytes Data = kevatest::SampleData(5 << 20, 11);
  Outcome R = RunWindows(kevatest::Compress(Data, "big.dat"), "big.dat");
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Out, "");
  EXPECT_TRUE(R.Made == Data);
  EXPECT_EQ(R.Names, std::vector<std::string>{"big.dat"});  // no temporary file left
  EXPECT_EQ(R.Err, Greeting() + "Decompressing " + wine::WindowsPath(ExePath()) +
                       " to big.dat  \r\n100 %  left to decompress.  \r\ndone !\r\n");
}

TEST_F(WineSfxFilesTest, EscOrNoKeyAtThePromptEndsWithStatus1) {
  struct Case {
    std::string Keys, Err;
  } Cases[] = {{"\x1b", Greeting()},
               {"", Greeting() + "Error: No key can be read, nothing extracted !\r\n"}};
  for (const Case& C : Cases) {
    Outcome R = RunWindows(kevatest::Compress(B("data"), "x.txt"), "x.txt", {C.Keys, "", {}});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, C.Err);
    EXPECT_TRUE(R.Names.empty());
  }
}

// Each failing ending leaves the recorded name as it was: a file that stood
// there keeps its bytes, a missing one stays missing, and no temporary file
// is left beside it.
TEST_F(WineSfxFilesTest, AFailedRunLeavesTheNameAsItWas) {
  struct Case {
    const char* What;
    Bytes Keva;
    int Status;
    std::string Message;
  } Cases[] = {
      {"cut inside a back-reference",
       kevatest::KevaFile(10, "part.dat", 2,
                          StreamBuilder().Literals("abc").CutReference(0, 2).Stream()),
       1, "\r\n" + Incomplete + "\r\n"},
      {"reference above the window",
       kevatest::KevaFile(10, "part.dat", 2,
                          StreamBuilder().Literals("ab").Reference(0, 6).Stream()),
       1, "\r\n" + Damaged + "\r\n"},
      {"size from 2 GiB on, data short",
       kevatest::KevaFile(0x80000000u, "part.dat", 2, StreamBuilder().Literals("abc").Stream()), 1,
       "\r\n" + Incomplete + "\r\n"},
  };
  for (const Case& C : Cases) {
    for (bool Existing : {false, true}) {
      SCOPED_TRACE(std::string(C.What) + (Existing ? ", an old file at the name" : ""));
      if (Existing) kevatest::WriteFile(Dir + "/part.dat", B("old bytes"));
      Outcome R = RunWindows(C.Keva, "part.dat");
      EXPECT_EQ(R.Status, C.Status) << R.Err;
      EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
      EXPECT_EQ(R.Names,
                Existing ? std::vector<std::string>{"part.dat"} : std::vector<std::string>{});
      if (Existing) {
        EXPECT_TRUE(R.Made == B("old bytes"));
      }
      fs::remove(Dir + "/part.dat");
    }
  }
}

// A self-extracting file cut inside its stored program (a partial
// download). Wine's loader refuses a file that lacks more than the last
// 512-byte block of the unpacker's section (Windows says "not a valid
// application"): nothing of the program runs. A cut in that block, which
// the loader takes and reads as zeros, the unpacker sees and says.
TEST_F(WineSfxFilesTest, AFileCutInsideItsStoredProgramSaysSoAndExtractsNothing) {
  const std::string CutShort = "This file is incomplete (cut short); nothing extracted\r\n";
  Bytes Stub = kevatest::ReadFile(KEVASFX_EXE_PATH);
  Bytes Whole = Stub, Keva = kevatest::Compress(B("data"), "x.txt");
  Whole.insert(Whole.end(), Keva.begin(), Keva.end());
  struct Case {
    const char* What;
    size_t Length;
    bool Refused;  // by the loader
  } Cases[] = {
      {"in the headers", 300, true},
      {"in the packed stream", Stub.size() / 2, true},
      {"in the section's last block", Stub.size() - 511, false},
      {"just before the KEVA data", Stub.size() - 1, false},
  };
  std::string Cut = Parent + "/cut.exe";
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    kevatest::WriteFile(Cut, Bytes(Whole.begin(), Whole.begin() + long(C.Length)));
    Outcome R = Run(Cut, {}, "x.txt");
    EXPECT_EQ(R.Status, 1) << R.Err;
    EXPECT_TRUE(R.Names.empty()) << "nothing extracted";
    if (C.Refused) {
      EXPECT_NE(R.Out.find("Application could not be started"), std::string::npos) << R.Out;
      EXPECT_EQ((R.Out + R.Err).find("Keva"), std::string::npos) << R.Out << R.Err;
    } else {
      EXPECT_EQ(R.Err, CutShort);
      EXPECT_EQ(R.Out, "");
    }
  }
}

// A small tmpfs that fills up: Windows' disk full, run-time error 101. Needs
// the right to mount (root). The run starts in it: Wine shows a folder that
// is a mount point as a reparse point, which a recorded name may not pass.
TEST_F(WineSfxFilesTest, AFullDiskIsRunTimeError101AndLeavesTheNameAsItWas) {
  std::string Mount = Dir + "/small";
  fs::create_directories(Mount);
  if (std::system(("mount -t tmpfs -o size=64k tmpfs " + Mount + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  Bytes Keva = kevatest::Compress(kevatest::Noise(300000, 5), "full.dat");
  for (bool Existing : {false, true}) {
    if (Existing) kevatest::WriteFile(Mount + "/full.dat", B("old bytes"));
    Outcome R = RunWindows(Keva, "full.dat", {"x", Mount, {}});
    EXPECT_EQ(R.Status, 101) << R.Out << R.Err;
    EXPECT_EQ(R.Out.rfind("Runtime error 101 at ", 0), 0u) << R.Out;
    EXPECT_EQ(R.Err.find("done !"), std::string::npos);
    EXPECT_EQ(R.Names,
              Existing ? std::vector<std::string>{"full.dat"} : std::vector<std::string>{});
    if (Existing) {
      EXPECT_TRUE(R.Made == B("old bytes"));
    }
  }
  Outcome R = RunWindows(kevatest::Compress(B("x"), "small/x.txt"), "small/x.txt");
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Err.find(LinkFolder + "small/x.txt"), std::string::npos) << R.Err;
}

// A hard link at the name is replaced, never written through; a folder and a
// read-only file at the name stay and fail the run; a folder of the name
// that is a symbolic link (which Wine shows as a reparse point) is refused
// before anything is created, wherever it leads; and a folder Windows reads
// as ".." is never climbed.
TEST_F(WineSfxFilesTest, WhatStandsAtTheNameIsNeverWrittenThrough) {
  Bytes Data = B("new contents");
  std::string Outside = Parent + "/outside";
  fs::create_directories(Outside);
  kevatest::WriteFile(Dir + "/other", B("other name's bytes"));
  fs::create_hard_link(Dir + "/other", Dir + "/hard");
  kevatest::WriteFile(Dir + "/locked", B("locked bytes"));
  chmod((Dir + "/locked").c_str(), 0444);
  fs::create_directories(Dir + "/folder");
  fs::create_directory_symlink(Outside, Dir + "/linked");
  fs::create_directories(Dir + "/sub");
  fs::create_directory_symlink(Outside, Dir + "/sub/deeper");
  struct Case {
    std::string Name;
    int Status;
    std::string Message;  // in the messages or on standard output
  } Cases[] = {
      {"hard", 0, "done !"},
      {"folder", 5, "Runtime error 005 at "},
      {"locked", 5, "Runtime error 005 at "},
      {"linked/x.txt", 1, "\r\n" + LinkFolder + "linked/x.txt\r\n"},
      {"sub/deeper/x.txt", 1, "\r\n" + LinkFolder + "sub/deeper/x.txt\r\n"},
      {"sub\\deeper\\x.txt", 1, "\r\n" + LinkFolder + "sub\\deeper\\x.txt\r\n"},
      // What Windows would change or misread: refused before anything is made.
      {"folder/.. /up.txt", 1,
       "\r\nError: A dot or blank ends a part of the file name, nothing extracted: "},
      {"file.", 1,
       "\r\nError: A dot or blank ends a part of the file name, nothing extracted: file.\r\n"},
      {"file ", 1,
       "\r\nError: A dot or blank ends a part of the file name, nothing extracted: file \r\n"},
      {"ab:c", 1, "\r\nError: A colon in the file name, nothing extracted: ab:c\r\n"},
      {"f.txt:stream", 1,
       "\r\nError: A colon in the file name, nothing extracted: f.txt:stream\r\n"},
      {"CON", 1, "\r\nError: The file name is a device's, nothing extracted: CON\r\n"},
      {"folder/nul.txt", 1,
       "\r\nError: The file name is a device's, nothing extracted: folder/nul.txt\r\n"},
      {"CONOUT$", 1, "\r\nError: The file name is a device's, nothing extracted: CONOUT$\r\n"},
  };
  for (const Case& C : Cases) {
    Outcome R = RunWindows(kevatest::Compress(Data, C.Name), C.Name);
    EXPECT_EQ(R.Status, C.Status) << C.Name << R.Err;
    EXPECT_NE((R.Out + R.Err).find(C.Message), std::string::npos) << C.Name << R.Out << R.Err;
    if (C.Status == 0) {
      EXPECT_TRUE(R.Made == Data) << C.Name;
    } else {
      EXPECT_EQ(R.Err.find("Decompressing"), std::string::npos) << C.Name;
    }
  }
  EXPECT_TRUE(Contents("other") == B("other name's bytes"));
  EXPECT_TRUE(Contents("locked") == B("locked bytes"));
  EXPECT_TRUE(fs::is_empty(Dir + "/folder"));
  EXPECT_TRUE(fs::is_empty(Outside));
  for (const char* Changed : {"file", "ab", "f.txt", "up.txt"})
    EXPECT_FALSE(fs::exists(Dir + "/" + Changed));
  EXPECT_FALSE(fs::exists(Dir + "/up.txt"));
}

// The file being made is marked for deletion until it takes its name: a run
// killed outright (SIGKILL here, TerminateProcess on Windows) leaves
// nothing, as the system closes its handles.
TEST_F(WineSfxFilesTest, AKilledRunLeavesNothing) {
  Bytes Exe = kevatest::ReadFile(KEVASFX_EXE_PATH);
  Bytes Keva = kevatest::Compress(kevatest::SampleData(64 << 20, 43), "big.dat");
  Exe.insert(Exe.end(), Keva.begin(), Keva.end());
  kevatest::WriteFile(ExePath(), Exe);
  auto Temporary = [&] {
    for (const auto& E : fs::directory_iterator(Dir))
      if (E.path().filename().string().rfind(".keva", 0) == 0) return true;
    return false;
  };
  term::Session T(WithoutConsole(Dir, ExePath(), {"-y"}, ""));
  bool Made = false;
  for (int I = 0; I < 60000 && !(Made = Temporary()); ++I) T.Pump(term::Millis(1));
  ASSERT_TRUE(Made) << "no temporary file while the file is made";
  T.Signal(SIGKILL);
  EXPECT_EQ(T.Wait(term::Millis(60000)), term::KilledBy(SIGKILL));
  // The Wine server closes the handles of a process that has gone.
  for (int I = 0; I < 10000 && Temporary(); ++I) T.Pump(term::Millis(1));
  EXPECT_TRUE(fs::is_empty(Dir));
}

// Two runs that make one name at once leave one whole result, never a mix.
TEST_F(WineSfxFilesTest, TwoRunsOnOneNameLeaveOneWholeResult) {
  Bytes First = kevatest::SampleData(8 << 20, 31), Second = kevatest::Noise(8 << 20, 32);
  for (const auto& [Name, Data] : {std::pair{"a.exe", &First}, {"b.exe", &Second}}) {
    Bytes Exe = kevatest::ReadFile(KEVASFX_EXE_PATH);
    Bytes Keva = kevatest::Compress(*Data, "same.dat");
    Exe.insert(Exe.end(), Keva.begin(), Keva.end());
    kevatest::WriteFile(Dir + "/" + Name, Exe);
  }
  term::Options O = wine::WithoutConsole(Dir, "/bin/sh", {}, "");
  O.Argv = {"/bin/sh", "-c",
            "echo | \"$0\" a.exe >/dev/null 2>&1 & echo | \"$0\" b.exe >/dev/null 2>&1; wait $!",
            WINE_PATH};
  term::Session T(O);
  EXPECT_EQ(T.Wait(term::Millis(60000)), term::Exited(0));
  Bytes Result = Contents("same.dat");
  EXPECT_TRUE(Result == First || Result == Second) << Result.size() << " bytes, a mix";
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(Dir)) Names.push_back(E.path().filename());
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"a.exe", "b.exe", "same.dat"}));
}

// A folder of the recorded name swapped for a symbolic link to a folder
// outside, and back (RENAME_EXCHANGE), again and again while the run opens
// the folders, makes the file and renames it: nothing is ever written
// outside, the name gets the whole file or nothing, and no temporary file
// is left outside the real folder. The swaps come at once or some
// microseconds apart, so that they meet every step of the run.
//
// Wine renames and removes a file by the Unix names it noted when the file
// and its folder were opened (runtime/windows/README.md): a run whose
// folder stands elsewhere at that moment fails to close its file ("cannot
// close"), and may leave its temporary file in the real folder, where
// Windows would have removed it with its handle, or have the whole file
// renamed into place all the same. Only such a run may; the runs that do
// are counted with the endings.
//
// The runs are KEVA_RACE_RUNS, 20 by default (some 2.5 seconds each);
// KEVA_RACE_RUNS=1000 by hand.
TEST_F(WineSfxFilesTest, AFolderSwappedForALinkDuringTheRunIsNeverWrittenThrough) {
  const char* Given = std::getenv("KEVA_RACE_RUNS");
  const int Runs = Given ? std::atoi(Given) : 20;
  const int Pauses[] = {0, 50, 1000, 20000, 200000};  // microseconds between swaps
  Bytes Data = kevatest::SampleData(64 << 10, 41);
  Bytes Exe = kevatest::ReadFile(KEVASFX_EXE_PATH);
  Bytes Keva = kevatest::Compress(Data, "sub/x.txt");
  Exe.insert(Exe.end(), Keva.begin(), Keva.end());
  kevatest::WriteFile(ExePath(), Exe);
  std::string Outside = Parent + "/outside", Sub = Dir + "/sub", Other = Dir + "/other";
  fs::create_directories(Outside);
  fs::create_directories(Sub);
  fs::create_directory_symlink(Outside, Other);
  auto Swap = [&] {
    return renameat2(AT_FDCWD, Sub.c_str(), AT_FDCWD, Other.c_str(), RENAME_EXCHANGE) == 0;
  };
  // Removes the temporary files in Folder; gives their count.
  auto Temporaries = [&](const std::string& Folder) {
    int Found = 0;
    for (const auto& E : fs::directory_iterator(Folder))
      if (E.path().filename().string().rfind(".keva", 0) == 0) Found += fs::remove(E.path());
    return Found;
  };
  std::map<std::string, int> Endings;
  for (int Run = 0; Run < Runs; ++Run) {
    std::atomic<bool> Stop = false;
    std::chrono::microseconds Pause(Pauses[Run % std::size(Pauses)]);
    std::thread Swapper([&] {
      while (!Stop && Swap()) std::this_thread::sleep_for(Pause);
    });
    term::Session T(WithoutConsole(Dir, ExePath(), {"-y"}, ""));
    int Status = T.Wait(term::Millis(60000)).Code;
    Stop = true;
    Swapper.join();
    if (fs::is_symlink(Sub)) {
      ASSERT_TRUE(Swap());  // the real folder at its name again
    }
    std::string Err = T.Stderr();
    SCOPED_TRACE("run " + std::to_string(Run) + ", status " + std::to_string(Status) + ": " + Err);
    std::string Last = Err.substr(Err.find_last_of('\n', Err.size() - 3) + 1);
    ++Endings[std::to_string(Status) + (Status == 0 ? "" : " " + Last.substr(0, Last.size() - 2))];
    ASSERT_TRUE(fs::is_empty(Outside));
    ASSERT_EQ(Temporaries(Parent) + Temporaries(Dir), 0);
    if (Temporaries(Sub)) {
      ASSERT_NE(Err.find(": cannot close sub/x.txt: "), std::string::npos);
      ++Endings["and left its temporary file in the real folder"];
    }
    // The whole file, or nothing; a run that ends well has made it.
    if (Status == 0 || fs::exists(Sub + "/x.txt")) {
      ASSERT_TRUE(kevatest::ReadFile(Sub + "/x.txt") == Data);
    }
    if (Status != 0 && fs::exists(Sub + "/x.txt")) {
      ASSERT_NE(Err.find(": cannot close sub/x.txt: "), std::string::npos);
      ++Endings["and the file took its name even so"];
    }
    fs::remove(Sub + "/x.txt");
  }
  for (const auto& [Ending, Count] : Endings) std::printf("%5d runs: %s\n", Count, Ending.c_str());
}

// Every KEVA file of the fuzz corpus and its past findings, and files the
// compressor made, through both self-extractors: the same status, the same
// messages (but for the banner and the program's path), the same bytes in
// the recorded file or on standard output. A recorded name with control
// characters is no Windows name: the Windows run fails with run-time error
// 3 and makes nothing.
std::vector<fs::path> KevaFiles() {
  std::vector<fs::path> Files;
  for (const char* Sub : {"fuzz/corpus/decode", "fuzz/regressions/decode"})
    for (const auto& E : fs::directory_iterator(fs::path(KEVA_SOURCE_DIR) / Sub))
      if (E.path().extension() == ".kv") Files.push_back(E.path());
  std::sort(Files.begin(), Files.end());
  return Files;
}

std::string RecordedName(const Bytes& Keva) {
  if (Keva.size() < 8) return "";
  size_t Len = std::min<size_t>(Keva[7], Keva.size() - 8);
  return std::string(Keva.begin() + 8, Keva.begin() + 8 + static_cast<long>(Len));
}

TEST_F(WineSfxFilesTest, TheSameKevaFilesGiveWhatTheLinuxSelfExtractorGives) {
  std::vector<std::pair<std::string, Bytes>> Cases;
  for (const fs::path& File : KevaFiles())
    Cases.push_back({File.filename(), kevatest::ReadFile(File)});
  Bytes Mixed = kevatest::SampleData(3 << 20, 21);
  for (size_t I = 0; I < Mixed.size(); I += 3) Mixed[I] ^= static_cast<uint8_t>(I / 7919);
  kevatest::WriteFile(Parent + "/original", Mixed);
  for (const char* Level : {"-1", "-9"}) {
    std::string Made = Parent + "/made" + Level + ".kv";
    ASSERT_EQ(std::system((std::string(KEVA_PATH) + " -q " + Level + " -c -N rebuilt.dat " +
                           Parent + "/original > " + Made)
                              .c_str()),
              0);
    Cases.push_back({std::string("keva ") + Level, kevatest::ReadFile(Made)});
  }
  Cases.push_back({"hej.kv", kevatest::ReadFile(KEVA_SOURCE_DIR "/samples/hej.kv")});
  std::string LinuxDir = Parent + "/linux";
  for (const auto& [What, Keva] : Cases) {
    SCOPED_TRACE(What);
    fs::remove_all(LinuxDir);
    fs::create_directory(LinuxDir);
    std::string Name = RecordedName(Keva);
    Outcome L = Run(KEVASFX_PATH, Keva, Name, {"x", LinuxDir, {}});
    Outcome W = RunWindows(Keva, Name);
    bool NoWindowsName =
        std::any_of(Name.begin(), Name.end(), [](char C) { return C > 0 && C < ' '; });
    if (NoWindowsName && L.Status != 1) {  // a name refused on Linux is refused alike
      EXPECT_EQ(W.Status, 3);
      EXPECT_TRUE(W.Names.empty());
      continue;
    }
    EXPECT_EQ(W.Status, L.Status);
    EXPECT_EQ(W.Err, AsOnWindows(L.Err, ExePath()));
    EXPECT_TRUE(WithoutPlace(W.Out) == WithoutPlace(L.Out))
        << W.Out.size() << " bytes on standard output, Linux " << L.Out.size();
    EXPECT_EQ(W.Names, L.Names);
    EXPECT_TRUE(W.Made == L.Made) << W.Made.size() << " bytes made, Linux " << L.Made.size();
    for (const std::string& N : W.Names) fs::remove_all(Dir + "/" + N);
  }
}

}  // namespace
