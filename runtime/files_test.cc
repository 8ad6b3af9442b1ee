#include "runtime/files.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "runtime/errors.h"
#include "runtime/linux/replace.h"
#include "runtime/linux/sys_seam.h"

namespace runtime {
namespace {

// Each test works in a fresh directory with unchecked I/O, so failures show
// as IOResult codes; the system calls are the real ones unless a test
// replaces some of them.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Tmpl[] = "/tmp/files_test_XXXXXX";
    ASSERT_TRUE(mkdtemp(Tmpl));
    Dir = Tmpl;
    SetIOChecking(false);
    IOResult();
    FileMode = 2;
  }
  void TearDown() override {
    std::filesystem::current_path(Home);
    seam::Calls = seam::RealCalls;
    SetIOChecking(true);
    std::system(("rm -rf " + Dir).c_str());
  }
  std::string Path(const std::string& Name) const { return Dir + "/" + Name; }
  void Put(const std::string& Name, const std::string& Bytes) const {
    std::ofstream(Path(Name), std::ios::binary) << Bytes;
  }
  std::string Get(const std::string& Name) const {
    std::ifstream In(Path(Name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  void AssignPath(File& F, const std::string& Name) const { Assign(F, TextOf(Path(Name).c_str())); }

  std::string Dir;
  std::filesystem::path Home = std::filesystem::current_path();
  File F{};
};

TEST_F(FilesTest, AssignCutsNamesAt79CharactersAndAtACharacter0) {
  std::string Long(100, 'n');
  Assign(F, TextOf(Long.c_str()));
  EXPECT_EQ(std::string(F.Name), Long.substr(0, 79));
  Text WithNul = TextOf("abc");
  AppendChar(WithNul, 0);
  Append(WithNul, "def");
  Assign(F, WithNul);
  EXPECT_STREQ(F.Name, "abc");
}

TEST_F(FilesTest, BlockReadGivesShortCountsAtTheEndAndNoFailure) {
  std::string Data(700, 0);
  for (int I = 0; I < 700; ++I) Data[I] = static_cast<char>(I * 7);
  Put("in", Data);
  AssignPath(F, "in");
  Reset(F);
  uint8_t Buf[500];
  uint32_t Got;
  BlockRead(F, Buf, 500, Got);
  EXPECT_EQ(Got, 500u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buf), 500), Data.substr(0, 500));
  BlockRead(F, Buf, 500, Got);
  EXPECT_EQ(Got, 200u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buf), 200), Data.substr(500));
  BlockRead(F, Buf, 500, Got);
  EXPECT_EQ(Got, 0u);
  Close(F);
  EXPECT_EQ(IOResult(), 0);
}

TEST_F(FilesTest, OpenFailuresGiveTheirCodes) {
  mkdir(Path("dir").c_str(), 0755);
  struct Case {
    const char* Name;
    uint8_t Code;
  } Cases[] = {
      {"absent", ErrFileNotFound}, {"nodir/absent", ErrPathNotFound}, {"dir", ErrAccessDenied}};
  for (const Case& C : Cases) {
    AssignPath(F, C.Name);
    Reset(F);
    EXPECT_EQ(IOResult(), C.Code) << C.Name;
  }
  AssignPath(F, "nodir/new");
  Rewrite(F);
  EXPECT_EQ(IOResult(), ErrPathNotFound);
}

TEST_F(FilesTest, OperationsOnAFileNotOpenFailWith103) {
  uint8_t Buf[4];
  uint32_t Got;
  BlockRead(F, Buf, 4, Got);
  EXPECT_EQ(IOResult(), ErrFileNotOpen);
  BlockWrite(F, Buf, 4);
  EXPECT_EQ(IOResult(), ErrFileNotOpen);
  Close(F);
  EXPECT_EQ(IOResult(), ErrFileNotOpen);
}

TEST_F(FilesTest, HeldBackWritesReachTheDiskInOrderAtClose) {
  AssignPath(F, "out");
  Rewrite(F);
  std::string Expect;
  for (int Block = 0; Block < 700; ++Block) {  // crosses the buffer
    std::string B(500, static_cast<char>('a' + Block % 26));
    BlockWrite(F, B.data(), 500);
    Expect += B;
    if (Block == 650) {  // a transfer that may skip the buffer, with bytes held back
      std::string Skipping(32768, 'Y');
      BlockWrite(F, Skipping.data(), static_cast<uint32_t>(Skipping.size()));
      Expect += Skipping;
    }
  }
  std::string Big(FileBufferSize + 3, 'Z');  // larger than the buffer: goes straight out
  BlockWrite(F, Big.data(), static_cast<uint32_t>(Big.size()));
  Expect += Big;
  EXPECT_EQ(FileSize(F), static_cast<int64_t>(Expect.size()));
  Close(F);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(Get("out"), Expect);
}

TEST_F(FilesTest, ReadingAndWritingOneFileKeepItsPosition) {
  Put("rw", "0123456789");
  AssignPath(F, "rw");
  Reset(F);
  char Buf[4];
  uint32_t Got;
  BlockRead(F, Buf, 3, Got);  // reads ahead beneath
  BlockWrite(F, "abc", 3);    // must land at position 3, not after the read-ahead
  Seek(F, 8);
  BlockRead(F, Buf, 4, Got);
  EXPECT_EQ(std::string(Buf, Got), "89");
  Seek(F, 20);  // past the end is accepted
  EXPECT_EQ(IOResult(), 0);
  Close(F);
  EXPECT_EQ(Get("rw"), "012abc6789");
}

// A device that takes Capacity bytes, then reports itself full.
size_t Capacity;
long FillingWrite(int Fd, const void* Buf, unsigned long Count) {
  if (Capacity == 0) return -ENOSPC;
  size_t Take = Count < Capacity ? Count : Capacity;
  Capacity -= Take;
  return seam::RealCalls.Write(Fd, Buf, Take);
}

TEST_F(FilesTest, AFullDiskIsFailure101WithoutACountAndAShortCountWithOne) {
  seam::Calls.Write = FillingWrite;
  std::string Block(500, 'x');

  Capacity = 1200;
  AssignPath(F, "nocount");
  Rewrite(F);
  for (int I = 0; I < 4; ++I) BlockWrite(F, Block.data(), 500);
  Close(F);
  EXPECT_EQ(IOResult(), ErrDiskFull);
  EXPECT_FALSE(
      std::filesystem::exists(Path("nocount")));  // a file that failed never takes the name

  Capacity = 1200;
  AssignPath(F, "count");
  Rewrite(F);
  uint32_t Stored[3];
  for (uint32_t& S : Stored) BlockWrite(F, Block.data(), 500, S);
  EXPECT_EQ(Stored[0], 500u);
  EXPECT_EQ(Stored[1], 500u);
  EXPECT_EQ(Stored[2], 200u);
  Close(F);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(Get("count"), std::string(1200, 'x'));
}

long FailingRead(int, void*, unsigned long) {
  return -EIO;
}

TEST_F(FilesTest, AReadTheSystemFailsGivesItsCode) {
  Put("in", "data");
  AssignPath(F, "in");
  Reset(F);
  seam::Calls.Read = FailingRead;
  char Buf[4];
  uint32_t Got;
  BlockRead(F, Buf, 4, Got);
  EXPECT_EQ(IOResult(), ErrGeneralFailure);
}

// The names in Dir that are temporary files of the file layer.
int TemporaryFiles(const std::string& Dir) {
  int Count = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir))
    Count += E.path().filename().string().rfind(".keva", 0) == 0;
  return Count;
}

// How the file system lets a file without a name be made and named, for the
// test below: each call that a way lacks fails as it does there.
enum class Unnamed { AsItIs, NoTmpFile, NoLinkFromDescriptor, NoLinkAtAll };
Unnamed Lacking = Unnamed::AsItIs;

long OpenLacking(int Folder, const char* Name, int Flags, int Mode) {
  if (Lacking == Unnamed::NoTmpFile && (Flags & O_TMPFILE) == O_TMPFILE) return -EOPNOTSUPP;
  return seam::RealCalls.OpenAt(Folder, Name, Flags, Mode);
}

long LinkLacking(int FromFolder, const char* From, int ToFolder, const char* To, int Flags) {
  bool FromDescriptor = (Flags & AT_EMPTY_PATH) != 0;
  // As a kernel that lets no one but root link from a descriptor, and a system without /proc.
  if ((FromDescriptor && Lacking >= Unnamed::NoLinkFromDescriptor) ||
      (!FromDescriptor && Lacking == Unnamed::NoLinkAtAll))
    return -ENOENT;
  return seam::RealCalls.LinkAt(FromFolder, From, ToFolder, To, Flags);
}

// The new file has no name while it is written, where the file system can
// make and name such a file (so that a run killed outright leaves nothing);
// elsewhere it has a temporary name. Either way it takes the name's place
// at Close, and until then the name keeps what it held.
TEST_F(FilesTest, RewriteTakesTheNamesPlaceOnlyAtClose) {
  struct Case {
    Unnamed Way;
    int Named;  // temporary files in the folder while it is written
  } Cases[] = {{Unnamed::AsItIs, 0},
               {Unnamed::NoTmpFile, 1},
               {Unnamed::NoLinkFromDescriptor, 0},
               {Unnamed::NoLinkAtAll, 1}};
  seam::Calls.OpenAt = OpenLacking;
  seam::Calls.LinkAt = LinkLacking;
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Way));
    Lacking = C.Way;
    Put("out", "old");
    AssignPath(F, "out");
    Rewrite(F, 0640);
    BlockWrite(F, "new", 3);
    FlushAllFiles();
    EXPECT_EQ(Get("out"), "old");  // the name keeps what it held meanwhile
    ASSERT_EQ(TemporaryFiles(Dir), C.Named);
    struct stat St;
    ASSERT_EQ(fstat(F.H, &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0600u);  // readable by its owner alone until done
    Close(F);
    EXPECT_EQ(IOResult(), 0);
    EXPECT_EQ(Get("out"), "new");
    EXPECT_EQ(TemporaryFiles(Dir), 0);
    ASSERT_EQ(stat(Path("out").c_str(), &St), 0);
    mode_t Mask = umask(0);
    umask(Mask);
    EXPECT_EQ(St.st_mode & 0777, 0640u & ~Mask);
    EXPECT_EQ(St.st_nlink, 1u);
  }
  Lacking = Unnamed::AsItIs;
}

// A signal's handler removes a new file that has a name: one made where the
// file system makes no file without one, and one linked under its temporary
// name just before the rename.
TEST_F(FilesTest, TheSignalHandlersRemoveTheNewFilesThatHaveANameAlready) {
  seam::Calls.OpenAt = OpenLacking;
  Lacking = Unnamed::NoTmpFile;
  AssignPath(F, "out");
  Rewrite(F);
  BlockWrite(F, "partial", 7);
  Lacking = Unnamed::AsItIs;
  File G{};
  AssignPath(G, "other");
  Rewrite(G);
  BlockWrite(G, "complete", 8);
  FlushAllFiles();
  ASSERT_EQ(TemporaryFiles(Dir), 1);
  ASSERT_EQ(linux::NameTemporary(G.Work, G.H), 0);
  ASSERT_EQ(TemporaryFiles(Dir), 2);
  sys::DiscardAllTemporaries();
  EXPECT_EQ(TemporaryFiles(Dir), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("out")));
  EXPECT_FALSE(std::filesystem::exists(Path("other")));
  AbandonUnfinishedFiles();
}

// What a file planted at the temporary name (by another user of the
// folder, the moment before) holds stays out of the new file: it is never
// opened, another name is taken.
std::string PlantedAt;  // the temporary name the file was planted at
long PlantingOpenAt(int Folder, const char* Path, int Flags, int Mode) {
  // As on a file system without unnamed files: the new file gets its
  // temporary name at once, where a planted file can stand.
  if ((Flags & O_TMPFILE) == O_TMPFILE) return -EOPNOTSUPP;
  if (PlantedAt.empty() && std::string(Path).rfind(".keva", 0) == 0) {
    PlantedAt = Path;
    int Fd = openat(Folder, Path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (Fd >= 0 && write(Fd, "planted bytes", 13) == 13) close(Fd);
  }
  return seam::RealCalls.OpenAt(Folder, Path, Flags, Mode);
}

TEST_F(FilesTest, RewriteNeverOpensAFilePlantedAtTheTemporaryName) {
  PlantedAt.clear();
  seam::Calls.OpenAt = PlantingOpenAt;
  AssignPath(F, "out");
  Rewrite(F);
  BlockWrite(F, "new", 3);
  Close(F);
  EXPECT_EQ(IOResult(), 0);
  ASSERT_FALSE(PlantedAt.empty());
  EXPECT_EQ(Get("out"), "new");
  EXPECT_EQ(Get(PlantedAt), "planted bytes");
}

TEST_F(FilesTest, AnAbandonedFileLeavesTheNameAsItWas) {
  Put("kept", "old");
  File Kept{}, Missing{};
  AssignPath(Kept, "kept");
  AssignPath(Missing, "missing");
  for (File* G : {&Kept, &Missing}) {
    Rewrite(*G);
    BlockWrite(*G, "partial", 7);
  }
  AbandonUnfinishedFiles();
  EXPECT_FALSE(Kept.Open);
  EXPECT_EQ(Get("kept"), "old");
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
  EXPECT_EQ(TemporaryFiles(Dir), 0);
}

// What stands at the name decides: links and FIFOs are replaced, never
// written through; folders, devices and read-only files stay and fail.
// A name taken from a file (Folders::Beneath) never has anything written
// through what stands at it: a symbolic link, a hard link and a FIFO are
// replaced by a new file. A name the user typed (Folders::AsGiven) is the
// user's: a symbolic link there has its target replaced and stays a link; a
// FIFO is written directly. A folder, and a file marked read-only, are
// never replaced.
TEST_F(FilesTest, RewriteNeverWritesThroughWhatStandsAtTheName) {
  bool Root = geteuid() == 0;  // the read-only mark does not hold for root
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  struct Case {
    const char* Name;
    Folders How;
    uint8_t Code;
    const char* Target;  // where the new bytes are read, still "keep me" where not
  } Cases[] = {
      {"soft", Folders::Beneath, 0, "soft"},
      {"hard", Folders::Beneath, 0, "hard"},
      {"fifo", Folders::Beneath, 0, "fifo"},
      {"folder", Folders::Beneath, 5, nullptr},
      {"readonly", Folders::Beneath, Root ? uint8_t{0} : uint8_t{5}, nullptr},
      {"soft", Folders::AsGiven, 0, "target"},
      {"hard", Folders::AsGiven, 0, "hard"},
      {"folder", Folders::AsGiven, 5, nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + (C.How == Folders::AsGiven ? " as given" : " beneath"));
    std::filesystem::remove_all(Path("x"));
    for (const char* N : {"target", "soft", "hard", "fifo", "folder", "readonly"})
      std::filesystem::remove_all(Path(N));
    Put("target", "keep me");
    ASSERT_EQ(symlink("target", Path("soft").c_str()), 0);
    ASSERT_EQ(link(Path("target").c_str(), Path("hard").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(Path("folder"));
    Put("readonly", "marked");
    chmod(Path("readonly").c_str(), 0444);
    Assign(F, TextOf(C.Name));
    if (C.How == Folders::Beneath)
      Rewrite<Folders::Beneath>(F, 0666);
    else
      Rewrite(F, 0666);
    uint8_t Code = IOResult();
    if (Code == 0) {
      BlockWrite(F, "new", 3);
      Close(F);
      Code = IOResult();
    }
    EXPECT_EQ(Code, C.Code);
    struct stat St;
    ASSERT_EQ(lstat(Path(C.Name).c_str(), &St), 0) << C.Name;
    if (C.Target) {
      EXPECT_EQ(S_ISLNK(St.st_mode), C.How == Folders::AsGiven && C.Name == std::string("soft"));
      // Only a file is read: a FIFO left at the name would hold the read.
      struct stat At;
      if (stat(Path(C.Target).c_str(), &At) == 0 && S_ISREG(At.st_mode))
        EXPECT_EQ(Get(C.Target), "new");
      else
        ADD_FAILURE() << C.Target << " is no regular file";
    }
    // What the links lead to keeps its bytes, unless the user named the link.
    EXPECT_EQ(Get("target") == "keep me", !C.Target || C.Target != std::string_view("target"));
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
    if (!Root) {
      EXPECT_EQ(Get("readonly"), "marked");
    }
    EXPECT_EQ(TemporaryFiles(Dir), 0);
  }
  // A FIFO the user names is written, and stays a FIFO.
  std::string Read;
  std::thread Reader([&] { Read = Get("fifo"); });
  Assign(F, TextOf("fifo"));
  Rewrite(F);
  BlockWrite(F, "through", 7);
  Close(F);
  Reader.join();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(Read, "through");
  struct stat St;
  ASSERT_EQ(lstat(Path("fifo").c_str(), &St), 0);
  EXPECT_TRUE(S_ISFIFO(St.st_mode));
}

TEST_F(FilesTest, FoldersBeneathAreNeverSymbolicLinks) {
  std::filesystem::create_directories(Path("real/sub"));
  ASSERT_EQ(symlink(Path("real").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  struct Case {
    const char* Name;
    bool Linked;
    uint8_t Code;  // of Rewrite with Folders::Beneath
  } Cases[] = {
      {"real/sub/x", false, 0},     {"./real//sub/x", false, 0}, {"link/x", true, 3},
      {"real/../link/x", false, 5}, {"nowhere/x", false, 3},     {"real/sub/", false, 5},
  };
  for (const Case& C : Cases) {
    Assign(F, TextOf(C.Name));
    EXPECT_EQ(LeadsThroughLink(F), C.Linked) << C.Name;
    Rewrite<Folders::Beneath>(F, 0666);
    uint8_t Code = IOResult();
    EXPECT_EQ(Code, C.Code) << C.Name;
    if (Code == 0) Close(F);
  }
  EXPECT_TRUE(std::filesystem::exists(Path("real/sub/x")));
  EXPECT_FALSE(std::filesystem::exists(Path("real/x")));  // nothing through the link
  Assign(F, TextOf("link/x"));
  Rewrite(F);  // a name the user typed is found as the system finds it
  Close(F);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("real/x")));
}

TEST_F(FilesTest, SameFileSeesLinksAndOtherSpellings) {
  Put("a", "x");
  Put("b", "x");
  ASSERT_EQ(link(Path("a").c_str(), Path("hard").c_str()), 0);
  ASSERT_EQ(symlink("a", Path("soft").c_str()), 0);
  File A{}, B{};
  AssignPath(A, "a");
  for (const char* Other : {"hard", "soft", "./a", "../" /* replaced below */}) {
    std::string Name = Other;
    if (Name == "../") Name = "../" + Dir.substr(Dir.rfind('/') + 1) + "/a";
    AssignPath(B, Name);
    EXPECT_TRUE(SameFile(A, B)) << Name;
  }
  AssignPath(B, "b");
  EXPECT_FALSE(SameFile(A, B));
  AssignPath(B, "absent");
  EXPECT_FALSE(SameFile(A, B));
}

// Enters Name as -d does, and checks that Name is given back as it was.
void Enter(const std::string& Name) {
  std::string Changed = Name;
  runtime::EnterFolder(Changed.data());
  EXPECT_EQ(Changed, Name);
}

// -d: the whole name, however long, with every missing folder above it made
// as mkdir -p makes them; a backslash is part of a name here. Where the
// folder cannot be entered, the failure is the one that left it missing.
TEST_F(FilesTest, EnterFolderMakesTheWholeNameAndItsMissingParents) {
  std::string Long = Path(std::string(100, 'a') + "//" + std::string(200, 'b') + "/c\\d/");
  Enter(Long);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(Long).parent_path());
  EXPECT_TRUE(std::filesystem::is_directory(
      Path(std::string(100, 'a') + "/" + std::string(200, 'b') + "/c\\d")));
  Enter(Path(""));  // there already
  EXPECT_EQ(IOResult(), 0);
  Put("file", "");
  struct Case {
    std::string Name;
    uint8_t Code;
  } Cases[] = {{Path("file"), 3}, {Path("file/below/deeper"), 3}, {std::string(5000, 'x'), 3}};
  for (const Case& C : Cases) {
    Enter(C.Name);
    EXPECT_EQ(IOResult(), C.Code) << C.Name.size();
  }
  // A folder that may not be written: the folder that could not be made is
  // the failure (5), not the missing one below it (3). Root writes anywhere,
  // so the child that tries is another user.
  chmod(Dir.c_str(), 0555);
  pid_t Child = fork();
  if (Child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(99);
    Enter(Path("locked/below"));
    _exit(IOResult());
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 5) << Status;
  chmod(Dir.c_str(), 0700);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(Dir));
}

}  // namespace
}  // namespace runtime
