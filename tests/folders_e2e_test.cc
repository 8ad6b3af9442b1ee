// Folders through the self-extractor: a real tree comes back as it was, and
// crafted archives, damage, a full disk and an existing folder leave
// nothing behind; the stored command, -x, the temporary folder, -l and -t.
// The programs run without a terminal (a session of their own).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/folderfiles.h"

// The self-extractor under test, and what runs it: the host's, or another
// processor's under qemu-user (tests/CMakeLists.txt).
#ifndef FOLDER_SFX_PATH
#define FOLDER_SFX_PATH KEVASFX_PATH
#define FOLDER_SFX_RUNNER ""
#define FOLDER_SFX_TARGET "linux"
#endif

namespace {

namespace fs = std::filesystem;
using kevatest::Bytes;
using kevatest::TarBuilder;

const std::string DamagedText = "Error: The keva data is damaged, nothing extracted !";

struct Outcome {
  int Status;
  std::string Out, Err;
};

std::string Read(const std::string& Path) {
  Bytes B = kevatest::ReadFile(Path);
  return std::string(B.begin(), B.end());
}

class FolderTest : public ::testing::Test {
 protected:
  // The programs run in Dir; a member that escaped would land in Parent,
  // where the test looks for it.
  void SetUp() override {
    char Template[] = "/tmp/sfx_folders.XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Parent = Template;
    Dir = Parent + "/work";
    Io = Parent + "/io";
    fs::create_directory(Dir);
    fs::create_directory(Io);
  }
  void TearDown() override {
    system(("chmod -R u+rwx " + Parent + " 2>/dev/null").c_str());
    fs::remove_all(Parent);
  }

  std::string MakeExe(const Bytes& Keva) {
    EXPECT_FALSE(Keva.empty());
    Bytes Exe = kevatest::ReadFile(FOLDER_SFX_PATH);
    Exe.insert(Exe.end(), Keva.begin(), Keva.end());
    kevatest::WriteFile(Dir + "/x.exe", Exe);
    chmod((Dir + "/x.exe").c_str(), 0755);
    return Dir + "/x.exe";
  }

  // Runs x.exe in Dir with Args, no terminal, umask 0, and the shell's
  // Limit (ulimit) before it.
  Outcome Run(const std::string& Args = "-y", const std::string& Limit = "") {
    std::string Cmd = "cd " + Dir + " && umask 0 && " + Limit +
                      " setsid -w " FOLDER_SFX_RUNNER " ./x.exe " + Args + " </dev/null >" + Io +
                      "/out 2>" + Io + "/err";
    int S = system(("sh -c '" + Cmd + "'").c_str());
    return {WIFEXITED(S) ? WEXITSTATUS(S) : -1, Read(Io + "/out"), Read(Io + "/err")};
  }

  // What stands in Dir and Parent besides the program and the test's own.
  std::vector<std::string> Left() {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir))
      if (E.path().filename() != "x.exe") Names.push_back(E.path().filename().string());
    for (const auto& E : fs::directory_iterator(Parent))
      if (E.path() != Dir && E.path() != Io) Names.push_back("../" + E.path().filename().string());
    return Names;
  }

  std::string Parent, Dir, Io;
};

// The same tree: every entry's kind, permission bits, time, link target and bytes.
void ExpectSameTree(const fs::path& A, const fs::path& B) {
  struct stat Ra, Rb;  // the folder itself too
  ASSERT_EQ(lstat(A.c_str(), &Ra), 0);
  ASSERT_EQ(lstat(B.c_str(), &Rb), 0) << B;
  EXPECT_EQ(Ra.st_mode, Rb.st_mode) << B;
  EXPECT_EQ(Ra.st_mtime, Rb.st_mtime) << B;
  for (auto I = fs::recursive_directory_iterator(A); I != fs::recursive_directory_iterator(); ++I) {
    fs::path Rel = I->path().lexically_relative(A), Other = B / Rel;
    struct stat Sa, Sb;
    ASSERT_EQ(lstat(I->path().c_str(), &Sa), 0);
    ASSERT_EQ(lstat(Other.c_str(), &Sb), 0) << Rel;
    EXPECT_EQ(Sa.st_mode, Sb.st_mode) << Rel;
    EXPECT_EQ(Sa.st_mtime, Sb.st_mtime) << Rel;
    if (S_ISLNK(Sa.st_mode)) {
      EXPECT_EQ(fs::read_symlink(I->path()), fs::read_symlink(Other)) << Rel;
    }
    if (S_ISREG(Sa.st_mode)) {
      EXPECT_TRUE(kevatest::ReadFile(I->path()) == kevatest::ReadFile(Other)) << Rel;
    }
  }
  EXPECT_EQ(system(("diff -r --no-dereference " + A.string() + " " + B.string()).c_str()), 0);
}

// A tree with what a folder may hold: nested empty folders, links (to a
// file, a folder, up and back), an executable, a folder without write, UTF-8
// names, a path of more than 200 characters; every time the same.
void MakeTree(const fs::path& T, const std::string& Setup = "") {
  std::string Long = "p";
  while (Long.size() < 190) Long += "/abcdefgh";
  fs::create_directories(T / "empty/nested/deeper");
  fs::create_directories(T / Long);
  kevatest::WriteFile((T / Long / "leaf.txt").string(), kevatest::SampleData(3000, 1));
  kevatest::WriteFile((T / "run.sh").string(), kevatest::SampleData(100, 2));
  kevatest::WriteFile((T / "данные.txt").string(), kevatest::Noise(70000, 3));
  if (!Setup.empty())
    kevatest::WriteFile((T / "setup.sh").string(), Bytes(Setup.begin(), Setup.end()));
  fs::create_symlink("run.sh", T / "link");
  fs::create_symlink("empty/nested", T / "dirlink");
  fs::create_symlink("../empty/./nested/../../run.sh", T / "empty/up");
  chmod((T / "run.sh").c_str(), 0750);
  chmod((T / "empty/nested").c_str(), 0555);
  chmod(T.c_str(), 0751);
  system(("find " + T.string() + " -exec touch -h -d @1500000000 {} +").c_str());
  ASSERT_GE((T / Long / "leaf.txt").string().size() - T.parent_path().string().size(), 200u);
}

TEST_F(FolderTest, ARealTreeComesBackAsItWas) {
  fs::path Src = Io + "/src", T = Src / "pkg";
  MakeTree(T);
  ASSERT_EQ(system(("tar --format=pax -C " + Src.string() + " -cf " + Io + "/t.tar pkg").c_str()),
            0);
  MakeExe(kevatest::FolderKeva(Io, kevatest::ReadFile(Io + "/t.tar"), "pkg"));
  Outcome R = Run();
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(Left(), std::vector<std::string>{"pkg"});
  ExpectSameTree(T, Dir + "/pkg");
  ExpectSameTree(Dir + "/pkg", T);
}

// A listing's members, one a line, as mode, size, time (UTC) and name (and
// target): keva -l's lines after its file's, which also say the owner, and
// the self-extractor's before its command and record lines; keva's
// command line after them.
std::vector<std::string> Members(const std::string& Listing, bool Keva) {
  std::vector<std::string> Lines;
  std::istringstream In(Listing);
  int Line = 0;
  for (std::string L; std::getline(In, L);) {
    if (!L.empty() && L.back() == '\r') L.pop_back();
    bool Head = Keva && Line++ < 2;  // keva's column names and its file's line
    if (Head || L.rfind(Keva ? "run: " : "Command: ", 0) == 0 || L.rfind("Integrity", 0) == 0)
      continue;
    std::istringstream Words(L);
    std::string Mode, Owner, Size, Day, Time, Name;
    Words >> Mode;
    if (Keva) Words >> Owner;
    Words >> Size >> Day >> Time;
    std::getline(Words >> std::ws, Name);
    Lines.push_back(Mode + " " + Size + " " + Day + " " + Time + " " + Name);
  }
  return Lines;
}

// keva's own files of a real tree, made by keva --sfx for this processor
// (without a command, with one, with one in a temporary folder), come back
// identical through the self-extractor and through keva -d, and keva -l
// and the self-extractor's -l list the same members: the two sides of the
// format agree, as neither's own fixtures can show.
TEST_F(FolderTest, KevasOwnFilesComeBackWhole) {
  fs::path T = Io + "/src/pkg";
  // The command copies what it finds, to show that it ran on the whole tree.
  MakeTree(T, "cp -a . " + Io + "/seen && exit 3\n");
  const std::string Keva =
      std::string(KEVA_PATH) + " -q -f --sfx=" FOLDER_SFX_TARGET " -o " + Dir + "/x.exe ";
  struct Case {
    const char* Options;
    int Status;      // the self-extractor's: the command's
    bool Ran, Kept;  // the command ran; the folder stays
  } Cases[] = {{"", 0, false, true},
               {"--run 'sh ./setup.sh'", 3, true, true},
               {"--run 'sh ./setup.sh' --temp", 3, true, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Options);
    ASSERT_EQ(system((Keva + C.Options + " " + T.string()).c_str()), 0);
    setenv("TMPDIR", Io.c_str(), 1);
    Outcome R = Run();
    unsetenv("TMPDIR");
    EXPECT_EQ(R.Status, C.Status) << R.Err;
    EXPECT_EQ(Left(), C.Kept ? std::vector<std::string>{"pkg"} : std::vector<std::string>{});
    if (C.Kept) ExpectSameTree(T, Dir + "/pkg");
    if (C.Kept) ExpectSameTree(Dir + "/pkg", T);
    EXPECT_EQ(fs::exists(Io + "/seen"), C.Ran);
    if (C.Ran) ExpectSameTree(T, Io + "/seen");
    fs::remove_all(Io + "/seen");
    fs::remove_all(Dir + "/pkg");

    std::string Decoded = Io + "/decoded";
    ASSERT_EQ(
        system(("umask 0 && " KEVA_PATH " -q -d -o " + Decoded + " " + Dir + "/x.exe").c_str()), 0);
    ExpectSameTree(T, Decoded);
    ExpectSameTree(Decoded, T);
    fs::remove_all(Decoded);

    R = Run("-l");
    EXPECT_EQ(R.Status, 0) << R.Err;
    ASSERT_EQ(system(("TZ=UTC " KEVA_PATH " -l " + Dir + "/x.exe >" + Io + "/list").c_str()), 0);
    std::vector<std::string> Ours = Members(Read(Io + "/list"), true);
    EXPECT_EQ(Ours, Members(R.Out, false));
    size_t Entries = 1;  // the folder itself, then all it holds
    for (auto I = fs::recursive_directory_iterator(T); I != fs::recursive_directory_iterator(); ++I)
      ++Entries;
    EXPECT_EQ(Ours.size(), Entries);
  }
}

// A record that says what its tar does not, or flags that do not fit, is
// damage to both readers, which then make nothing: keva's own file with its
// record changed and resealed (its own CRC taken again).
TEST_F(FolderTest, BothReadersRefuseARecordAtOddsWithItsFolder) {
  fs::path T = Io + "/src/d";
  fs::create_directories(T);
  kevatest::WriteFile((T / "f").string(), {'1'});
  ASSERT_EQ(
      system((KEVA_PATH " -q --sfx=" FOLDER_SFX_TARGET " -o " + Io + "/good.exe " + T.string())
                 .c_str()),
      0);
  const Bytes Good = kevatest::ReadFile(Io + "/good.exe");
  const size_t Record = Good.size() - format::RecordSize;
  ASSERT_EQ(Good[Record + 6],
            format::RecordIsFolder | format::RecordHasMode | format::RecordHasTime);
  struct Case {
    const char* What;
    size_t At;  // in the record
    uint8_t Flip;
  } Cases[] = {{"a temporary folder without a command", 6, format::RecordInTemporary},
               {"permission bits that are not the folder's", 31, 0002},
               {"a time that is not the folder's", 39, 1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Bytes Bad = Good;
    Bad[Record + C.At] ^= C.Flip;
    uint32_t Own = format::Crc32c(0, Bad.data() + Record, 44);
    for (int I = 0; I < 4; ++I) Bad[Record + 44 + I] = static_cast<uint8_t>(Own >> (24 - 8 * I));
    kevatest::WriteFile(Dir + "/x.exe", Bad);
    chmod((Dir + "/x.exe").c_str(), 0755);
    for (const char* Args : {"-y", "-t"}) {
      Outcome R = Run(Args);
      EXPECT_EQ(R.Status, 1) << Args << R.Err;
      EXPECT_NE(R.Err.find("damaged"), std::string::npos) << Args << R.Err;
    }
    for (const char* Args : {"-t", "-d"}) {
      std::string Cmd = "cd " + Dir + " && " KEVA_PATH " -q " + Args + " x.exe 2>" + Io + "/err";
      int S = system(Cmd.c_str());
      EXPECT_EQ(WIFEXITED(S) ? WEXITSTATUS(S) : -1, 1) << Args;
      EXPECT_NE(Read(Io + "/err").find("damaged"), std::string::npos) << Read(Io + "/err");
    }
    EXPECT_EQ(Left(), std::vector<std::string>{});
  }
}

// Each crafted archive is refused as damage, and nothing of it stays:
// neither the folder, nor its temporary folder, nor anything outside.
TEST_F(FolderTest, CraftedArchivesCreateNothing) {
  struct Case {
    const char* What;
    Bytes Tar;
  };
  auto T = [] { return TarBuilder().Folder("d/"); };
  const Case Cases[] = {
      {"a name with ..", T().File("d/../escaped", "x").End()},
      {"a name with .. inside", T().Folder("d/a/").File("d/a/../../escaped", "x").End()},
      {"a name that is absolute", T().File("/tmp/escaped", "x").End()},
      {"a link out, then a member beneath it",
       T().Link("d/out", "../..").File("d/out/escaped", "x").End()},
      {"a link to /tmp", T().Link("d/tmp", "/tmp").End()},
      {"a link through a link", T().Link("d/a", ".").Link("d/b", "a/../escaped").End()},
      {"a link up through a link",
       T().Folder("d/s/").Link("d/s/l", "..").Link("d/x", "s/l/..").End()},
      {"a link that climbs out", T().Folder("d/s/").Link("d/s/l", "../../escaped").End()},
      {"a link through a missing folder", T().Link("d/l", "no/../../escaped").End()},
      {"a link that ends above", T().Folder("d/s/").Link("d/s/l", "../..").End()},
      {"a hard link", T().Entry("d/h", '1', "", "/etc/passwd").End()},
      {"a device", T().Entry("d/dev", '3').End()},
      {"a member twice", T().File("d/f", "1").File("d/f", "2").End()},
      {"a folder twice", T().Folder("d/s/").Folder("d/s/").End()},
      {"a link where a file is", T().File("d/f", "1").Link("d/f", "f").End()},
      {"a member under a link", T().Folder("d/s/").Link("d/l", "s").File("d/l/x", "1").End()},
      {"a member under a file", T().File("d/f", "1").File("d/f/x", "1").End()},
      {"a member before its folder", T().File("d/s/x", "1").Folder("d/s/").End()},
      {"a member of another folder", T().File("e/x", "1").End()},
      {"no folder first", TarBuilder().File("d/x", "1").End()},
      {"a pax path with ..", T().Pax("path", "d/../escaped").File("d/ok", "1").End()},
      {"a pax path with a 0",
       T().Pax("path", std::string("d/ok\0/../x", 10)).File("d/ok", "1").End()},
      {"no end", T().File("d/f", "1").Tar},
      {"bytes after the end",
       [&] {
         Bytes B = T().End();
         B.push_back(1);
         B.resize(B.size() + 511);
         return B;
       }()},
      {"a wrong checksum",
       [&] {
         Bytes B = T().File("d/f", "1").End();
         B[512 + 148] ^= 1;
         return B;
       }()},
  };
  for (const Case& C : Cases) {
    MakeExe(kevatest::FolderKeva(Io, C.Tar, "d"));
    Outcome R = Run();
    EXPECT_EQ(R.Status, 1) << C.What << R.Err;
    EXPECT_NE(R.Err.find(DamagedText), std::string::npos) << C.What << R.Err;
    EXPECT_EQ(Left(), std::vector<std::string>{}) << C.What;
  }
}

// A folder beyond what the self-extractor keeps (a name of 4,096 bytes or
// more, a pax header of more than 8,704) is refused as such, not as damage,
// and leaves nothing.
TEST_F(FolderTest, ALimitIsRefusedAsALimit) {
  std::string Deep = "d";
  while (Deep.size() < 4100) Deep += "/abcdefgh";
  std::string Keys(9000, 'k');
  for (const Bytes& Tar : {TarBuilder().Folder("d/").Pax("path", Deep).File("d/x", "1").End(),
                           TarBuilder().Folder("d/").Pax("comment", Keys).File("d/x", "1").End()}) {
    MakeExe(kevatest::FolderKeva(Io, Tar, "d"));
    Outcome R = Run();
    EXPECT_EQ(R.Status, 1) << R.Err;
    EXPECT_NE(R.Err.find("Error: The folder exceeds a limit of this self-extractor, nothing "
                         "extracted !"),
              std::string::npos)
        << R.Err;
    EXPECT_EQ(Left(), std::vector<std::string>{});
  }
}

// A stored program whose data is damaged, cut, or fills the disk leaves no
// folder and no temporary folder.
TEST_F(FolderTest, DamageAndAFullDiskLeaveNothing) {
  Bytes Tar = TarBuilder()
                  .Folder("d/")
                  .Folder("d/s/")
                  .File("d/s/big", std::string(400000, 'a') + "b")
                  .Link("d/l", "s/big")
                  .End();
  Bytes Good = kevatest::FolderKeva(Io, Tar, "d", "true");
  const size_t Record = Good.size() - format::RecordSize;
  for (size_t At :
       {size_t(30), Good.size() / 2, Record - 4, Record - 1, Record + 14, Good.size() - 1}) {
    Bytes Bad = Good;
    Bad[At] ^= 0x10;
    MakeExe(Bad);
    for (const char* Args : {"-y", "-t", "-yd sub"}) {
      Outcome R = Run(Args);
      EXPECT_EQ(R.Status, 1) << At << Args << R.Err;
      fs::remove(Dir + "/sub");  // -d's folder, made before the data is read; empty
      EXPECT_EQ(Left(), std::vector<std::string>{}) << At << Args;
    }
  }
  MakeExe(Bytes(Good.begin(), Good.begin() + Good.size() / 2));
  EXPECT_EQ(Run().Status, 1);
  EXPECT_EQ(Left(), std::vector<std::string>{});
  MakeExe(Good);
  Outcome R = Run("-y", "ulimit -f 100 &&");  // 100 KiB a file
  EXPECT_EQ(R.Status, 101) << R.Err;
  EXPECT_EQ(Left(), std::vector<std::string>{});
  EXPECT_EQ(Run("-yd sub").Status, 0);
  EXPECT_EQ(fs::read_symlink(Dir + "/sub/d/l"), "s/big");
}

// An existing folder is never merged into: refused without a terminal and
// with -n, replaced whole with -o.
TEST_F(FolderTest, AnExistingFolderIsReplacedOnlyWithO) {
  MakeExe(kevatest::FolderKeva(Io, TarBuilder().Folder("d/").File("d/new", "1").End(), "d"));
  fs::create_directory(Dir + "/d");
  kevatest::WriteFile(Dir + "/d/old", {'x'});
  for (const char* Args : {"-y", "-yn"}) {
    Outcome R = Run(Args);
    EXPECT_EQ(R.Status, 1) << Args;
    EXPECT_NE(R.Err.find("Error: The folder exists, nothing extracted: d"), std::string::npos)
        << R.Err;
    EXPECT_TRUE(fs::exists(Dir + "/d/old"));
    EXPECT_EQ(Left(), std::vector<std::string>{"d"});
  }
  EXPECT_EQ(Run("-yo").Status, 0);
  EXPECT_FALSE(fs::exists(Dir + "/d/old"));
  EXPECT_TRUE(fs::exists(Dir + "/d/new"));
  EXPECT_EQ(Left(), std::vector<std::string>{"d"});
  fs::remove_all(Dir + "/d");
  kevatest::WriteFile(Dir + "/d", {'x'});  // a file at the name goes the same way
  EXPECT_EQ(Run("-yo").Status, 0);
  EXPECT_TRUE(fs::exists(Dir + "/d/new"));
}

// The command runs in the extracted folder and gives its status; -x runs
// nothing; the temporary variant runs in a folder that is gone afterwards.
TEST_F(FolderTest, TheCommandRunsInTheFolder) {
  Bytes Tar = TarBuilder().Folder("d/").File("d/setup.sh", "pwd > " + Io + "/ran; exit 7\n").End();
  struct Case {
    const char* Args;
    uint8_t Flags;
    int Status;
    bool Ran, Kept;
  } Cases[] = {{"-y", 0, 7, true, true},
               {"-yx", 0, 0, false, true},
               {"-y", format::RecordInTemporary, 7, true, false},
               {"-yx", format::RecordInTemporary, 0, false, true}};
  for (const Case& C : Cases) {
    MakeExe(kevatest::FolderKeva(Io, Tar, "d", "sh ./setup.sh 'an argument'", C.Flags));
    setenv("TMPDIR", Io.c_str(), 1);
    Outcome R = Run(C.Args);
    unsetenv("TMPDIR");
    EXPECT_EQ(R.Status, C.Status) << C.Args << R.Err;
    EXPECT_EQ(R.Err.find("Then it runs, in ") != std::string::npos, C.Ran) << R.Err;
    EXPECT_EQ(fs::exists(Io + "/ran"), C.Ran) << C.Args;
    EXPECT_EQ(fs::exists(Dir + "/d/setup.sh"), C.Kept) << C.Args;
    if (C.Ran) {
      std::string Where = Read(Io + "/ran");
      EXPECT_EQ(Where, C.Kept ? Dir + "/d\n" : Where) << C.Args;
      if (!C.Kept) {
        EXPECT_EQ(Where.rfind(Io + "/.keva", 0), 0u) << Where;
      }
      EXPECT_FALSE(fs::exists(Where.substr(0, Where.size() - 1)) && !C.Kept);
    }
    fs::remove(Io + "/ran");
    fs::remove_all(Dir + "/d");
    EXPECT_EQ(Left(), std::vector<std::string>{});
  }
}

// -l lists the members as tar tv does, the command and the record; -t
// checks; neither writes anything.
TEST_F(FolderTest, ListsAndTests) {
  MakeExe(kevatest::FolderKeva(Io,
                               TarBuilder()
                                   .Folder("d/")
                                   .File("d/a\x1b[2Jb", "12345", 0750)
                                   .Link("d/l", "a")
                                   .Pax("mtime", "-86400.5")
                                   .Folder("d/old/", 0700)
                                   .End(),
                               "d", "make install"));
  Outcome R = Run("-l");
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Out,
            "drwxr-xr-x          0 2020-01-02 00:00 d/\r\n"
            "-rwxr-x---          5 2020-01-02 00:00 d/a?[2Jb\r\n"
            "lrwxrwxrwx          0 2020-01-02 00:00 d/l -> a\r\n"
            "drwx------          0 1969-12-31 00:00 d/old/\r\n"
            "Command: make install\r\n"
            "Integrity record: yes, it holds\r\n");
  R = Run("-t");
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Out.find("done !"), std::string::npos) << R.Out;
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

}  // namespace
