// The Windows converter under Wine, on a terminal through Wine's console, in
// a fresh folder: what the screen shows, the exit status, standard output and
// the files, byte for byte. And the two ways to make a Windows
// self-extracting file on Linux, out/kevaexe-windows and keva --sfx=windows,
// which give the same bytes as the converter for Windows.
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

const std::string Banner =
    "KEVAEXE version 1.02 for the Windows console, by the KEVAEXE developers\n"
    "This program converts KEVA compressed files to Selfextracting EXE files.\n"
    "\n";
const std::string Usage = Banner +
                          "Usage KEVAEXE <infile (KEVA file)>   <outfile (EXE file)>\n"
                          "\n"
                          "Example : KEVAEXE  hej.kv  hej.exe    (converts hej.kv to hej.exe(=SFX "
                          "file) )";

std::string Converting(const std::string& In, const std::string& Out) {
  return Banner + "Converting [" + In + "] to [" + Out + "]";
}

std::string Error(const std::string& Reason) {
  return Banner + "ERROR !\n\n" + Reason;
}

// Bytes that show a misplaced block at once: no two 2048-byte blocks alike.
// They begin with the KEVA signature, as the converter only converts KEVA
// files (it looks no further).
Bytes Pattern(size_t Size) {
  Bytes B(Size);
  for (size_t I = 0; I < Size; ++I) B[I] = static_cast<uint8_t>((I * 131 + I / 2048) % 251);
  const uint8_t Signature[] = {'K', 'V', 0x1A};
  for (size_t I = 0; I < Size && I < 3; ++I) B[I] = Signature[I];
  return B;
}

Bytes Joined(const Bytes& A, const Bytes& B) {
  Bytes J = A;
  J.insert(J.end(), B.begin(), B.end());
  return J;
}

class WineConverterTest : public wine::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    Stub = kevatest::ReadFile(KEVASFX_EXE_PATH);
    ASSERT_FALSE(Stub.empty());
  }
  void TearDown() override {
    std::system(("umount " + Dir + "/small 2>/dev/null").c_str());
    FolderTest::TearDown();
  }

  // Runs the converter for Windows with Args in Dir on the terminal, to its
  // end; the terminal must be as it was.
  term::Status Run(const std::vector<std::string>& Args) {
    T = std::make_unique<term::Session>(wine::OnConsole(Dir, KEVAEXE_EXE_PATH, Args));
    term::Status S = T->Wait();
    EXPECT_EQ(T->Modes(), T->StartModes()) << "terminal settings not restored";
    return S;
  }

  std::vector<std::string> Listing() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir)) Names.push_back(E.path().filename());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  Bytes Contents(const std::string& Name) { return kevatest::ReadFile(Dir + "/" + Name); }

  Bytes Stub;  // the stored self-extractor for Windows
  std::unique_ptr<term::Session> T;
};

// With no arguments the usage is what was asked for (status 0); with one or
// three the converter was called wrongly (status 2).
TEST_F(WineConverterTest, WrongArgumentCountsShowTheUsageAndOpenNothing) {
  kevatest::WriteFile(Dir + "/a.kv", {'K', 'V', 0x1A});
  const std::vector<std::vector<std::string>> Cases = {{}, {"a.kv"}, {"a.kv", "b.exe", "c"}};
  for (const auto& Args : Cases) {
    EXPECT_EQ(Run(Args), term::Exited(Args.empty() ? 0 : 2)) << Args.size() << " arguments";
    EXPECT_EQ(T->Text(), Usage);
    EXPECT_EQ(T->Stdout(), "");
    EXPECT_EQ(Listing(), std::vector<std::string>{"a.kv"});
  }
}

// The signature alone, whole blocks of the copy loop and a tail; the names
// as Windows splits a command line.
TEST_F(WineConverterTest, WritesTheStoredSelfExtractorFollowedByTheKevaFile) {
  struct Case {
    size_t Size;
    std::string In, Out;
  } Cases[] = {{3, "in.kv", "out.exe"},
               {2048, "in.kv", "out.exe"},
               {4096, "my file.kv", "my file.exe"},
               {5000, "in.kv", "sub\\out.exe"}};
  fs::create_directory(Dir + "/sub");
  for (const Case& C : Cases) {
    Bytes Keva = Pattern(C.Size);
    kevatest::WriteFile(Dir + "/" + C.In, Keva);
    EXPECT_EQ(Run({C.In, C.Out}), term::Exited(0)) << C.Size;
    EXPECT_EQ(T->Text(), Converting(C.In, C.Out) + "\nDone !");
    EXPECT_EQ(T->Stdout(), "");
    std::string Made = C.Out;
    std::replace(Made.begin(), Made.end(), '\\', '/');
    EXPECT_TRUE(Contents(Made) == Joined(Stub, Keva)) << C.Size;
    EXPECT_TRUE(Contents(C.In) == Keva);
    fs::remove(Dir + "/" + Made);
  }
}

TEST_F(WineConverterTest, AnExistingOutputIsReplacedAndAFailedRunLeavesItAsItWas) {
  kevatest::WriteFile(Dir + "/in.kv", {'K', 'V', 0x1A});
  kevatest::WriteFile(Dir + "/out.exe", Pattern(100000));
  EXPECT_EQ(Run({"in.kv", "out.exe"}), term::Exited(0));
  EXPECT_TRUE(Contents("out.exe") == Joined(Stub, {'K', 'V', 0x1A}));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.kv", "out.exe"}));
}

// The OUTFILE the user names is the user's: a symbolic link there (made on
// the Unix side, as Wine shows it) has its target replaced and stays a
// link, wherever the target lies; a device is written directly, never
// replaced, so nothing is made.
TEST_F(WineConverterTest, AnOutputThatIsALinkOrADeviceIsWrittenWhereItLeads) {
  Bytes Keva = Pattern(3000);
  kevatest::WriteFile(Dir + "/in.kv", Keva);
  fs::create_directory(Parent + "/elsewhere");
  struct Case {
    std::string Out, Link, Target;  // the link at Out leads to Target; none for a device
  } Cases[] = {{"link.exe", "target.exe", Dir + "/target.exe"},
               {"far.exe", "../elsewhere/far.exe", Parent + "/elsewhere/far.exe"},
               {"NUL", "", ""},
               {"nul.txt", "", ""}};  // a device's name with any extension
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Out);
    if (!C.Link.empty()) {
      kevatest::WriteFile(C.Target, wine::B("old bytes"));
      fs::create_symlink(C.Link, Dir + "/" + C.Out);
    }
    EXPECT_EQ(Run({"in.kv", C.Out}), term::Exited(0));
    EXPECT_EQ(T->Text(), Converting("in.kv", C.Out) + "\nDone !");
    if (C.Link.empty()) {
      EXPECT_EQ(Listing(), std::vector<std::string>{"in.kv"});
      continue;
    }
    EXPECT_TRUE(fs::is_symlink(Dir + "/" + C.Out));
    std::error_code NoLink;
    EXPECT_EQ(fs::read_symlink(Dir + "/" + C.Out, NoLink), C.Link);
    EXPECT_TRUE(kevatest::ReadFile(C.Target) == Joined(Stub, Keva));
    fs::remove(Dir + "/" + C.Out);
    fs::remove(C.Target);
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{"in.kv"}) << "no temporary file is left";
  EXPECT_TRUE(fs::is_empty(Parent + "/elsewhere")) << "nor beside a link's target";
}

// A file that does not begin with the KEVA signature (an empty one too) would
// make a self-extracting file that can only fail: it is refused, nothing made.
TEST_F(WineConverterTest, AnInputThatIsNoKevaFileIsRefused) {
  for (const std::string& Bytes : {std::string(), std::string("KV"), std::string("KV\x1b and more"),
                                   std::string("PK\x03\x04")}) {
    kevatest::WriteFile(Dir + "/in.kv", wine::B(Bytes));
    EXPECT_EQ(Run({"in.kv", "out.exe"}), term::Exited(1)) << Bytes;
    EXPECT_EQ(T->Text(), Error("That file is not a KEVA file !")) << Bytes;
    EXPECT_EQ(T->Stdout(), "");
    EXPECT_EQ(Listing(), std::vector<std::string>{"in.kv"}) << Bytes;
  }
}

TEST_F(WineConverterTest, RefusalsStopBeforeAnythingIsWritten) {
  fs::create_directory(Dir + "/folder");
  kevatest::WriteFile(Dir + "/in.kv", {'K', 'V', 0x1A});
  struct Case {
    std::vector<std::string> Args;
    std::string Screen;
  } Cases[] = {
      {{"absent.kv", "out.exe"}, Error("Could not locate that file !")},
      {{"nodir\\absent.kv", "out.exe"}, Error("Could not locate that file !")},
      {{"in.kv", ".\\IN.KV"},
       Error("The output file would overwrite the input file or KEVAEXE itself !")},
      {{"in.kv", KEVAEXE_EXE_PATH},
       Error("The output file would overwrite the input file or KEVAEXE itself !")},
      {{"", "out.exe"}, Error("A file name is empty !")},
      {{"in.kv", std::string(80, 'n')}, Error("A file name is longer than 79 characters !")},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Run(C.Args), term::Exited(1)) << C.Args[1];
    EXPECT_EQ(T->Text(), C.Screen) << C.Args[1];
    EXPECT_EQ(T->Stdout(), "");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"folder", "in.kv"}));
  }
}

// A missing folder, a folder or a read-only file at the name, and a disk
// that fills up (a small tmpfs, where the test may mount one) are run-time
// errors on standard output, said in words on the screen below the
// converting line; what stood at the name stays as it was.
TEST_F(WineConverterTest, AnOutputThatCannotBeMadeIsARunTimeError) {
  fs::create_directory(Dir + "/folder");
  kevatest::WriteFile(Dir + "/in.kv", Pattern(100000));
  kevatest::WriteFile(Dir + "/locked.exe", Pattern(10));
  chmod((Dir + "/locked.exe").c_str(), 0444);
  fs::create_directory(Dir + "/small");
  bool Mounted =
      std::system(("mount -t tmpfs -o size=64k tmpfs " + Dir + "/small 2>/dev/null").c_str()) == 0;
  struct Case {
    std::string Out;
    std::string Code;
    std::string Words;  // the line that says the run-time error in words
  } Cases[] = {
      {"nodir\\out.exe", "003",
       "cannot create nodir\\out.exe: path not found (is a folder missing?)"},
      {"folder", "005", "cannot create folder: it is a folder"},
      {"locked.exe", "005",  // 81 characters: the last wraps
       "cannot create locked.exe: access denied (a read-only file or folder\n?)"},
      {"small\\out.exe", "101", "cannot write small\\out.exe: disk full"},
  };
  for (const Case& C : Cases) {
    if (C.Code == "101" && !Mounted) continue;  // no full disk to be had here
    EXPECT_EQ(Run({"in.kv", C.Out}), term::Exited(std::stoi(C.Code))) << C.Out;
    EXPECT_EQ(T->Text(), Converting("in.kv", C.Out) + "\nkevaexe.exe: " + C.Words);  // no "Done !"
    const std::string& Out = T->Stdout();
    ASSERT_EQ(Out.size(), 33u) << Out;
    EXPECT_EQ(Out.substr(0, 21), "Runtime error " + C.Code + " at ");
    EXPECT_EQ(Out.substr(30), ".\r\n");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"folder", "in.kv", "locked.exe", "small"}));
    EXPECT_TRUE(fs::is_empty(Dir + "/small"));
  }
  EXPECT_TRUE(Contents("locked.exe") == Pattern(10));
}

// On Linux: the Linux converter with the Windows self-extractor behind it,
// and keva --sfx=windows, give the bytes of the Windows converter's output,
// which rebuilds the original under Wine.
TEST_F(WineConverterTest, LinuxMakesTheSameWindowsFilesAndTheyExtract) {
  Bytes Data = kevatest::SampleData(300000, 7);
  kevatest::WriteFile(Dir + "/report.pdf", Data);
  std::string In = Dir + "/report.pdf";
  ASSERT_EQ(std::system((std::string(KEVA_PATH) + " -q -k " + In).c_str()), 0);
  ASSERT_EQ(Run({"report.pdf.kv", "windows.exe"}), term::Exited(0));
  term::Options Linux;
  Linux.Argv = {KEVAEXE_WINDOWS_PATH, "report.pdf.kv", "linux.exe"};
  Linux.Dir = Dir;
  term::Session L(Linux);
  EXPECT_EQ(L.Wait(), term::Exited(0));
  EXPECT_NE(L.Text().find("Done !"), std::string::npos) << L.Dump();
  ASSERT_EQ(std::system((std::string(KEVA_PATH) + " -q -k --sfx=windows -o " + Dir + "/keva.exe " +
                         In + " </dev/null")
                            .c_str()),
            0);
  Bytes Made = Contents("windows.exe");
  EXPECT_TRUE(Made == Joined(Stub, Contents("report.pdf.kv")));
  EXPECT_TRUE(Contents("linux.exe") == Made);
  EXPECT_TRUE(Contents("keva.exe") == Made);

  fs::create_directory(Dir + "/out");
  term::Session X(wine::WithoutConsole(Dir + "/out", Dir + "/keva.exe"));
  EXPECT_EQ(X.Wait(), term::Exited(0)) << X.Stderr();
  EXPECT_TRUE(kevatest::ReadFile(Dir + "/out/report.pdf") == Data);
}

}  // namespace
