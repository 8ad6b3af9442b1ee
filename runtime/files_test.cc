#include "runtime/files.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/errors.h"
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
  } Cases[] = {{"absent", ErrFileNotFound}, {"nodir/absent", ErrPathNotFound}, {"dir", ErrAccessDenied}};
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
  EXPECT_FALSE(std::filesystem::exists(Path("nocount")));  // a file that failed never takes the name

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

TEST_F(FilesTest, RewriteTakesTheNamesPlaceOnlyAtClose) {
  Put("out", "old");
  AssignPath(F, "out");
  Rewrite(F, 0640);
  BlockWrite(F, "new", 3);
  FlushAllFiles();
  EXPECT_EQ(Get("out"), "old");  // the name keeps what it held meanwhile
  ASSERT_EQ(TemporaryFiles(Dir), 1);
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
}

// What a file planted at the temporary name (by another user of the
// folder, the moment before) holds stays out of the new file: it is never
// opened, another name is taken.
std::string PlantedAt;  // the temporary name the file was planted at
long PlantingOpenAt(int Folder, const char* Path, int Flags, int Mode) {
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
TEST_F(FilesTest, RewriteNeverWritesThroughWhatStandsAtTheName) {
  Put("target", "keep me");
  ASSERT_EQ(symlink(Path("target").c_str(), Path("soft").c_str()), 0);
  ASSERT_EQ(link(Path("target").c_str(), Path("hard").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("folder"));
  Put("readonly", "marked");
  chmod(Path("readonly").c_str(), 0444);
  bool Root = geteuid() == 0;  // the read-only mark does not hold for root
  struct Case {
    const char* Name;
    uint8_t Code;
  } Cases[] = {{"soft", 0}, {"hard", 0}, {"fifo", 0}, {"folder", 5}, {"readonly", Root ? uint8_t{0} : uint8_t{5}}};
  for (const Case& C : Cases) {
    AssignPath(F, C.Name);
    Rewrite(F);
    uint8_t Code = IOResult();
    if (Code == 0) {
      BlockWrite(F, "new", 3);
      Close(F);
      Code = IOResult();
    }
    EXPECT_EQ(Code, C.Code) << C.Name;
    struct stat St;
    ASSERT_EQ(lstat(Path(C.Name).c_str(), &St), 0) << C.Name;
    if (C.Code == 0) {
      EXPECT_TRUE(S_ISREG(St.st_mode)) << C.Name;
      // Only a file is read: a FIFO left at the name would hold the read.
      if (S_ISREG(St.st_mode)) EXPECT_EQ(Get(C.Name), "new") << C.Name;
    }
  }
  EXPECT_EQ(Get("target"), "keep me");
  EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
  if (!Root) {
    EXPECT_EQ(Get("readonly"), "marked");
  }
  EXPECT_EQ(TemporaryFiles(Dir), 0);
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
      {"real/sub/x", false, 0}, {"./real//sub/x", false, 0}, {"link/x", true, 3},
      {"real/../link/x", false, 5}, {"nowhere/x", false, 3},  {"real/sub/", false, 5},
  };
  for (const Case& C : Cases) {
    Assign(F, TextOf(C.Name));
    EXPECT_EQ(LeadsThroughLink(F), C.Linked) << C.Name;
    Rewrite(F, 0666, Folders::Beneath);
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

}  // namespace
}  // namespace runtime
