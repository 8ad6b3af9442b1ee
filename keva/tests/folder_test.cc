// Folders in KEVA files: keva DIR writes a tar that keva -d, GNU tar and
// bsdtar rebuild as the tree was (modes masked, links that stay inside);
// what cannot travel is left out with a warning or refused before anything
// is written; the version-2 record and its command block; keva -l/-t/-d on
// good, damaged and crafted folder files, which create nothing outside.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "format/integrity.h"
#include "keva/cli/tar_header.h"
#include "keva/tests/cli_fixture.h"
#include "tests/formatpage.h"

namespace keva::test {
namespace {

namespace fs = std::filesystem;

/// What a tree holds, member by member: kind, permission bits, time,
/// bytes or link target. Two trees that give the same map are the same.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // Works by walking the tree and writing one string per member under its path relative to the
  // root, so two trees in different places can be compared. A hard link looks like a plain file
  // here: docs/hard gives the same text as docs/readme.txt except for the name, whether or not the
  // two share an inode.
  std::map<std::string, std::string> out;
  // The iterator does not follow links to folders by default, so docs/lc is one entry and the
  // files of a/b/c are not listed again beneath it.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    struct stat st;
    // lstat describes the link itself; with stat, a dangling link would fail and a good one would
    // report its target's mode and time.
    lstat(it->path().c_str(), &st);
    char mode[16];
    // The space after the four digits matters: MakeTree searches for the mode together with it, as
    // in "4755 ", when it masks the special bits.
    snprintf(mode, sizeof mode, "%04o ", unsigned(st.st_mode & 07777));
    std::string what = mode + std::to_string(st.st_mtime);
    // The entry of a link is built anew without the permission bits, which Linux ignores on links,
    // so a difference there does not count.
    if (S_ISLNK(st.st_mode))
      what = "link " + fs::read_symlink(it->path()).string() + " " + std::to_string(st.st_mtime);
    else if (S_ISDIR(st.st_mode))
      what = "folder " + what;
    else
      what = "file " + what + " " + Str(ReadFile(it->path()));
    out[rel] = what;
  }
  struct stat st;
  lstat(root.c_str(), &st);
  // The walk does not yield the root, so its mode and time go in under ".". Without this entry a
  // reader that loses the top folder's time would pass.
  out["."] = std::to_string(st.st_mode & 0777) + " " + std::to_string(st.st_mtime);
  return out;
}

// Sets access and modification time to whole seconds. AT_SYMLINK_NOFOLLOW makes the change land on
// a link itself, which also lets links without an existing target get a time.
void SetTime(const std::string& path, time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Where ustar's fields end and a pax header takes over: a name that fits the
// name field or splits at a '/' into prefix and name needs none, a longer
// one, a target beyond 100 bytes and a time before 1970 do; the reader gives
// back what was written.
TEST(TarHeaderTest, PaxOnlyWhereUstarIsTooSmall) {
  using T = MemberType;
  // "d/" and 153 letters make 155 bytes, the most the ustar prefix holds; the cases below add one
  // "q" to go past it.
  const std::string p155 = "d/" + std::string(153, 'p');
  // The cases come in pairs on either side of a limit. "d/" with 98 letters is 100 bytes and fits
  // the name field; with 99 it is 101 and splits into prefix "d" and a 99-byte name; with 101 the
  // leaf alone is too long, and no '/' inside it offers a split. The largest octal time has eleven
  // digits, and adding one to it needs a twelfth.
  const struct {
    const char* what;
    TarMember m;
    bool pax;
  } cases[] = {
      {"100 bytes", {"d/" + std::string(98, 'n'), T::File, 0644, 5, 3, ""}, false},
      {"101 bytes, split", {"d/" + std::string(99, 'n'), T::File, 0644, 5, 3, ""}, false},
      {"prefix 155, name 100",
       {p155 + "/" + std::string(100, 'n'), T::File, 0644, 1, 3, ""},
       false},
      {"prefix 156", {p155 + "q/" + std::string(10, 'n'), T::File, 0644, 1, 3, ""}, true},
      {"a leaf of 101", {"d/" + std::string(101, 'n'), T::File, 0644, 1, 3, ""}, true},
      {"a folder of 100 with its '/'",
       {"d/" + std::string(97, 'n') + "/", T::Folder, 0755, 0, 3, ""},
       false},
      {"a target of 100", {"d/l", T::Link, 0777, 0, 3, std::string(100, 't')}, false},
      {"a target of 101", {"d/l", T::Link, 0777, 0, 3, std::string(101, 't')}, true},
      {"a time before 1970", {"d/f", T::File, 0600, -86400, 0, ""}, true},
      {"the largest octal time", {"d/f", T::File, 0600, 077777777777, 0, ""}, false},
      {"a time beyond it", {"d/f", T::File, 0600, 0100000000000, 0, ""}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes blocks = HeaderBlocks(c.m);
    // A lone ustar header is one block, so a longer result means that a pax header and its data
    // come first.
    EXPECT_EQ(blocks.size() > TarBlock, c.pax);
    HeaderBlock h, pax;
    std::string why;
    // The ustar header is the last block in both forms, which lets the same read serve the cases
    // with and without pax.
    size_t at = blocks.size() - TarBlock;
    ASSERT_EQ(ReadHeaderBlock(&blocks[at], &h, &why), BlockStatus::Header) << why;
    if (c.pax) {
      ASSERT_EQ(ReadHeaderBlock(blocks.data(), &pax, &why), BlockStatus::Header) << why;
      EXPECT_EQ(pax.typeflag, 'x');
      // ApplyPax gets exactly pax.size bytes, without the padding that fills the block, and
      // overwrites the fields of h that ustar could not hold. The comparisons below must therefore
      // come after it.
      ASSERT_TRUE(ApplyPax(
          std::string(blocks.begin() + TarBlock, blocks.begin() + long(TarBlock + pax.size)), &h));
    }
    EXPECT_EQ(h.name, c.m.name);
    EXPECT_EQ(h.target, c.m.target);
    EXPECT_EQ(h.mtime, c.m.mtime);
    EXPECT_EQ(h.size, c.m.size);
    EXPECT_EQ(h.typeflag, char(c.m.type));
  }
}

// Tests that compare trees call MakeTree first, pack docs, unpack it elsewhere and hold the
// Snapshot of the result against expected_.
class FolderTest : public CliTest {
 protected:
  /// The tree every round trip uses: nested empty folders, links inside,
  /// an executable, UTF-8 names, a 200-character path, a file name longer
  /// than ustar's name field and a link target longer than its linkname.
  void MakeTree() {
    std::string d = Path("docs");
    std::string longDir = std::string(60, 'd') + "/" + std::string(60, 'e');
    std::string longLeaf = std::string(77, 'f');  // 200 characters with docs/ and the folders
    fs::create_directories(d + "/a/b/c/empty");
    fs::create_directories(d + "/e2");
    fs::create_directories(d + "/" + longDir);
    fs::create_directory(d + "/sticky");
    WriteFile(d + "/readme.txt", TextBytes(3000, 1));
    WriteFile(d + "/setup.sh", FromStr("#!/bin/sh\necho installed\n"));
    WriteFile(d + "/grüße €.txt", FromStr("utf-8\n"));
    WriteFile(d + "/" + longDir + "/" + longLeaf, FromStr("deep\n"));
    WriteFile(d + "/" + std::string(130, 'n'), FromStr("long leaf\n"));
    WriteFile(d + "/a/b/c/data.bin", RandomBytes(70000, 2));
    // A second name for one inode. It has to travel as a file with its own bytes, because keva -d
    // refuses hard link members, as the crafted files below show.
    link((d + "/readme.txt").c_str(), (d + "/hard").c_str());
    symlink("../../readme.txt", (d + "/a/b/up").c_str());
    symlink("a/b/c", (d + "/lc").c_str());
    // The target is 13 + 120 = 133 bytes. It names nothing that exists and goes through "..", yet
    // stays inside docs, so it must be kept as written.
    symlink(("a/b/c/../c/./" + std::string(120, 'x')).c_str(), (d + "/longtarget").c_str());
    chmod((d + "/setup.sh").c_str(), 04755);  // set-user-ID: never stored
    chmod((d + "/sticky").c_str(), 01755);
    chmod((d + "/a/b").c_str(), 0700);
    // Times are set after the last file, link and mode, because creating an entry in a folder
    // updates that folder's time. Deriving them from the path length gives members differing
    // times, so a reader that stamps them alike is noticed.
    for (auto it = fs::recursive_directory_iterator(d); it != fs::recursive_directory_iterator();
         ++it)
      SetTime(it->path(), 1700000000 + time_t(it->path().string().size()));
    SetTime(d, 1600000000);
    expected_ = Snapshot(d);
    // What comes back: the bits that change who a program runs as are gone.
    for (auto& [name, what] : expected_) {
      // The mode stands before the file's bytes in an entry, so the first match is the mode when
      // the member has one of these. 04755 of setup.sh and 01755 of sticky both become 0755.
      for (auto [from, to] : {std::pair{"4755 ", "0755 "}, std::pair{"1755 ", "0755 "}})
        if (what.find(from) != std::string::npos) what.replace(what.find(from), strlen(from), to);
    }
  }

  // What Snapshot must give for a rebuilt docs; empty until MakeTree has run.
  std::map<std::string, std::string> expected_;
};

// The tree is packed once. The two foreign tar programs read the tar taken out of docs.kv with
// --raw, so a failure in one reader alone points at that reader or at how it understands the
// headers.
TEST_F(FolderTest, EveryReaderRebuildsTheTree) {
  MakeTree();
  RunResult k = Keva({"docs"});
  ASSERT_EQ(k.status, 0) << k.err;
  EXPECT_EQ(k.err, "");
  ASSERT_EQ(Keva({"-d", "--raw", "-o", "docs.tar", "docs.kv"}).status, 0);
  // keva reads the KEVA data behind a self-extractor as well.
  bool sfx = Keva({"--sfx", "docs"}).status == 0;
  struct Reader {
    const char* name;
    std::string command;  // run in the folder "out"
  } readers[] = {
      {"keva -d", std::string(KEVA_PROGRAM) + " -d ../docs.kv"},
      {"GNU tar", "tar -xf ../docs.tar"},
      {"bsdtar", "bsdtar -xf ../docs.tar"},
      {"keva -d of the self-extracting file", std::string(KEVA_PROGRAM) + " -d ../docs.exe"},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.name);
    // bsdtar may not be installed and is then skipped; GNU tar has no such check and is required.
    if (std::string(r.name) == "bsdtar" && system("command -v bsdtar >/dev/null") != 0) continue;
    if (r.command.find("docs.exe") != std::string::npos && !sfx) continue;
    // A fresh folder for each reader, so that files left by the one before cannot make a later one
    // pass.
    fs::remove_all(Path("out"));
    fs::create_directory(Path("out"));
    // A fixed umask makes the result independent of the caller's. 022 leaves modes such as 0755
    // and 0700 as they are.
    std::string cmd = "cd '" + Path("out") + "' && umask 022 && " + r.command;
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(Snapshot(Path("out/docs")), expected_);
  }
  fs::remove_all(Path("out"));
}

TEST_F(FolderTest, WhatCannotTravelIsLeftOutWithAWarning) {
  fs::create_directories(Path("pkg/sub"));
  WriteFile(Path("pkg/a"), FromStr("a"));
  mkfifo(Path("pkg/fifo").c_str(), 0644);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::string sock = Path("pkg/sock");
  // The comparison is strict because sun_path needs room for a zero after the name; addr was
  // cleared, so that zero is already there.
  if (sock.size() < sizeof addr.sun_path) {
    memcpy(addr.sun_path, sock.c_str(), sock.size());
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  // Closing the socket does not remove its name, so pkg/sock stays in the folder for keva to find.
  close(s);
  // A target is followed step by step from the link's own folder and must not leave pkg on the
  // way. "../../pkg/a" from pkg/sub climbs above pkg before coming back, so it is left out
  // although it ends inside; ".." from pkg/sub is pkg itself and is kept. A missing target does no
  // harm.
  const struct {
    const char* link;
    const char* target;
    bool kept;
  } links[] = {
      {"pkg/in", "a", true},
      {"pkg/sub/in", "../a", true},
      {"pkg/sub/self", "..", true},
      {"pkg/sub/round", "../sub/../a", true},
      {"pkg/dangling", "sub/nothing", true},
      {"pkg/abs", "/etc/passwd", false},
      {"pkg/up", "../x", false},
      {"pkg/top", "..", false},
      {"pkg/sub/up2", "../../pkg/a", false},
      {"pkg/ln", "sub", true},
      {"pkg/through", "ln/in", false},  // through another link
  };
  for (const auto& l : links) symlink(l.target, Path(l.link).c_str());
  RunResult k = Keva({"pkg"});
  // Leaving members out is a warning and not a failure, so the exit status stays 0.
  ASSERT_EQ(k.status, 0) << k.err;
  EXPECT_NE(k.err.find("pkg/fifo: a device, FIFO or socket; left out"), std::string::npos) << k.err;
  EXPECT_NE(k.err.find("pkg/sock: a device, FIFO or socket; left out"), std::string::npos) << k.err;
  RunResult l = Keva({"-l", "pkg.kv"});
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(l.out.find("fifo"), std::string::npos);
  for (const auto& link : links) {
    SCOPED_TRACE(link.link);
    // The newline at the end pins the whole target; without it a listed link with a longer target
    // could match too.
    std::string line = std::string(link.link) + " -> " + link.target + "\n";
    EXPECT_EQ(l.out.find(line) != std::string::npos, link.kept) << l.out;
    // Listing and warning must be opposites: a kept link is listed without a warning, a dropped
    // one is warned about and absent from the list.
    EXPECT_EQ(k.err.find(std::string(link.link) + ": a symbolic link") == std::string::npos,
              link.kept);
  }
}

TEST_F(FolderTest, RefusalsComeBeforeAnythingIsWritten) {
  fs::create_directories(Path("big"));
  // A sparse file: 4 GiB that take no disk.
  int fd = open(Path("big/huge").c_str(), O_CREAT | O_WRONLY, 0644);
  // 4 << 30 is 4294967296, one byte more than the largest size allowed. The cast comes first
  // because the shift would overflow an int.
  ASSERT_EQ(ftruncate(fd, off_t(4) << 30), 0);
  close(fd);
  fs::create_directories(Path("colon"));
  WriteFile(Path("colon/a:b"), FromStr("x"));
  // Status 1 stands for input that is refused, status 2 for options that do not go together. The
  // last field names the output that must not appear.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
    std::string unwritten;
  } cases[] = {
      {{"big"}, 1, "more than a KEVA file describes (4 GiB - 1); nothing written", "big.kv"},
      {{"--sfx=windows", "big"},
       1,
       "the self-extractor for windows cannot extract folders yet",
       "big.exe"},
      {{"--sfx=dos", "big"}, 1, "the self-extractor for dos cannot extract folders yet", "big.exe"},
      {{"colon"}, 1, "colon/a:b: a self-extractor would refuse the name", "colon.kv"},
      {{"-N", std::string(76, 'n'), "colon"}, 1, "longer than 75 bytes", "colon.kv"},
      {{"--run", "x", "big/huge"}, 1, "--run and --temp store a command for a folder", "huge.kv"},
      {{"--temp", "big"}, 2, "--temp needs a command to run", "big.kv"},
      {{"-d", "--run", "x", "a.kv"}, 2, "not with -d, -t or -l", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    RunResult r = Keva(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(c.unwritten));
    EXPECT_FALSE(HasTemporaryFile());
  }
}

/// The record's last 52 bytes, and the bytes before them.
struct Tail {
  Bytes record;
  Bytes before;
};

// The file must hold at least RecordSize + before bytes, or the iterators would start ahead of its
// beginning. With before 0 the second part is empty.
Tail TailOf(const Bytes& kv, size_t before) {
  Tail t;
  t.record.assign(kv.end() - format::RecordSize, kv.end());
  t.before.assign(kv.end() - format::RecordSize - long(before), kv.end() - format::RecordSize);
  return t;
}

TEST_F(FolderTest, TheRecordIsOfVersionTwoAndCoversTheCommand) {
  fs::create_directories(Path("pkg"));
  WriteFile(Path("pkg/setup.sh"), FromStr("echo hi\n"));
  WriteFile(Path("file"), FromStr("one file"));
  ASSERT_EQ(Keva({"file"}).status, 0);
  EXPECT_EQ(TailOf(ReadFile(Path("file.kv")), 0).record[4], 1) << "a single file keeps version 1";
  // A folder without a command gives flags 1 | 2 | 4 = 7, a command adds 8 for 15, and --temp adds
  // 16 for 31.
  const struct {
    std::vector<std::string> options;
    uint8_t flags;
    std::string listed;
  } cases[] = {
      {{}, 1 | 2 | 4, ""},
      {{"--run", "./setup.sh --yes"}, 1 | 2 | 4 | 8, "run: ./setup.sh --yes\n"},
      {{"--run=./setup.sh", "--temp"},
       1 | 2 | 4 | 8 | 16,
       "run: ./setup.sh  (in a temporary folder, removed afterwards)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed);
    std::vector<std::string> args = c.options;
    // -f is needed from the second case on, since pkg.kv is still there from the case before.
    args.insert(args.end(), {"-f", "pkg"});
    ASSERT_EQ(Keva(args).status, 0);
    Bytes kv = ReadFile(Path("pkg.kv"));
    // The command is the second option after a separate "--run"; in the "--run=" form it is part
    // of the first option and is spelled out here.
    std::string command = c.listed.empty()          ? ""
                          : c.options[0] == "--run" ? c.options[1]
                                                    : "./setup.sh";
    // Two more bytes than the command, for its length, which follows it with the high byte first:
    // "./setup.sh --yes" has 16 bytes and ends in 0, 16.
    Tail t = TailOf(kv, command.size() + 2);
    EXPECT_EQ(t.record[4], 2);
    EXPECT_EQ(t.record[6], c.flags);
    if (!command.empty()) {
      EXPECT_EQ(Str(t.before), command + char(0) + char(command.size())) << "the command block";
    }
    RunResult l = Keva({"-l", "pkg.kv"});
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_NE(l.out.find("pkg.tar\n"), std::string::npos) << l.out;
    if (!c.listed.empty()) {
      EXPECT_NE(l.out.find(c.listed), std::string::npos) << l.out;
    }
    if (command.empty()) continue;
    // The header CRC covers the command: one byte of it changed is damage.
    kv[kv.size() - format::RecordSize - command.size() - 2] ^= 0x20;
    // The changed byte is the command's first, '.', which 0x20 turns from 0x2E into 0x0E. The
    // length stays true, so the block can still be found and the CRC has to catch the change.
    WriteFile(Path("changed.kv"), kv);
    RunResult changed = Keva({"-t", "changed.kv"});
    EXPECT_EQ(changed.status, 1);
    EXPECT_NE(changed.err.find("does not match its CRC-32C"), std::string::npos) << changed.err;
  }
}

// The example of docs/format.md, section 10, shows the header, the command
// block and the record (the coded stream is left out).
TEST_F(FolderTest, TheFormatPagesExampleIsWhatKevaWrites) {
  fs::create_directory(Path("hej"));
  WriteFile(Path("hej/hej.txt"), FromStr("abcabcdefg"));
  // Modes and times are stored in the tar headers, so they are fixed here; otherwise the umask and
  // the clock would change the file from run to run.
  chmod(Path("hej").c_str(), 0755);
  chmod(Path("hej/hej.txt").c_str(), 0644);
  SetTime(Path("hej/hej.txt"), 1704067200);
  SetTime(Path("hej"), 1704067200);
  ASSERT_EQ(Keva({"--run", "cat hej.txt", "hej"}).status, 0);
  Bytes kv = ReadFile(Path("hej.kv"));
  ASSERT_EQ(kv.size(), 481u) << "as the page says";
  // The header is 3 signature bytes, 4 of size, 1 of name length, 7 for "hej.tar" and 1 of MinLen,
  // 16 together. "cat hej.txt" is 11 bytes and its length 2.
  Bytes shown(kv.begin(), kv.begin() + 16);  // the header, then the command block and record
  shown.insert(shown.end(), kv.end() - 11 - 2 - format::RecordSize, kv.end());
  EXPECT_EQ(kevatest::FormatPageExample("## 10."), shown);
}

TEST_F(FolderTest, TheOutputIsReproducible) {
  MakeTree();
  ASSERT_EQ(Keva({"-o", "one.kv", "docs"}).status, 0);
  // The second run differs in -T 3 and in the output name, and neither may change a byte.
  ASSERT_EQ(Keva({"-T", "3", "-o", "two.kv", "docs"}).status, 0);
  EXPECT_EQ(ReadFile(Path("one.kv")), ReadFile(Path("two.kv")));
  // In byte order of the names, whatever order the folder gives them in.
  fs::create_directory(Path("flat"));
  std::string names;
  for (char c = 'a'; c <= 'z'; ++c) {
    WriteFile(Path("flat/") + c + c, {});
    names += std::string("flat/") + c + c + "\n";
  }
  ASSERT_EQ(Keva({"flat"}).status, 0);
  RunResult l = Keva({"-l", "flat.kv"});
  std::string listed;
  // The folder's own line has a newline right after "flat/" and is skipped. The others are taken
  // as 8 characters: "flat/", two letters and the newline.
  for (size_t at = l.out.find("flat/"); at != std::string::npos; at = l.out.find("flat/", at + 1))
    if (l.out[at + 5] != '\n') listed += l.out.substr(at, 8);
  EXPECT_EQ(listed, names);
}

TEST_F(FolderTest, DecodingNeverMergesIntoAnExistingFolder) {
  MakeTree();
  ASSERT_EQ(Keva({"docs"}).status, 0);
  fs::create_directory(Path("out"));
  fs::create_directory(Path("out/docs"));
  WriteFile(Path("out/docs/old"), FromStr("old"));
  RunResult r = Keva({"-d", "-o", "out/docs", "docs.kv"});
  // Without -f the existing folder stops the decode and its file must survive; with -f below, that
  // same file must be gone.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("already exists; use -f to replace it"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(Path("out/docs/old")));
  r = Keva({"-d", "-f", "-o", "out/docs", "docs.kv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Snapshot(Path("out/docs")), expected_) << "replaced whole, not merged";
  // One entry in out means that no temporary or set-aside folder was left beside docs.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("out")), fs::directory_iterator()), 1);
  ASSERT_EQ(Keva({"-t", "docs.kv"}).status, 0);
  // From standard input, whose end cannot be read first, the tar comes out.
  ASSERT_EQ(Keva({"-d", "--raw", "docs.kv"}).status, 0);
  RunResult piped = Keva({"-d"}, Str(ReadFile(Path("docs.kv"))));
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, Str(ReadFile(Path("docs.tar"))));
}

/// A folder's KEVA file of the tar bytes given, with a record that holds.
Bytes FolderKeva(const Bytes& tar, const std::string& name = "docs.tar") {
  // The record is computed from the bytes as given, so even a broken tar passes the CRC checks and
  // it is the tar reader that has to refuse it.
  RecordOptions record;
  record.folder = true;
  return CompressBytes(tar, ParamsForLevel(1), name, nullptr, record);
}

Bytes Member(const std::string& name, MemberType type, const std::string& data = "",
             const std::string& target = "") {
  // Builds the header, then the data, then zeros up to a whole block. A header of 512 bytes and
  // one byte of data make 513, rounded up to 1024; without data nothing is added.
  TarMember m;
  m.name = name;
  m.type = type;
  m.mode = 0644;
  m.size = data.size();
  m.target = target;
  Bytes b = HeaderBlocks(m);
  b.insert(b.end(), data.begin(), data.end());
  b.resize((b.size() + TarBlock - 1) / TarBlock * TarBlock, 0);
  return b;
}

Bytes TarOf(std::initializer_list<Bytes> members) {
  Bytes tar;
  for (const Bytes& m : members) tar.insert(tar.end(), m.begin(), m.end());
  // Two zero blocks mark the end of a tar. The "no end blocks" case cuts off these 1024 bytes
  // again.
  tar.resize(tar.size() + 2 * TarBlock, 0);
  return tar;
}

TEST_F(FolderTest, DamagedAndCraftedFilesCreateNothing) {
  using T = MemberType;
  Bytes top = Member("docs/", T::Folder);
  Bytes good = TarOf({top, Member("docs/a", T::File, "x")});
  Bytes badSum = good;
  // Byte 10 of the second header lies in the name field behind "docs/a", so the readable name is
  // unchanged and the header checksum is what fails.
  badSum[TarBlock + 10] ^= 1;
  Bytes goodKeva = FolderKeva(good);
  Bytes flipped = goodKeva;
  // With the name "docs.tar" the header is 17 bytes, so byte 20 belongs to the coded stream.
  flipped[20] ^= 0x10;
  const struct {
    const char* what;
    Bytes kv;
    const char* message;
  } cases[] = {
      {"a bit flipped in the stream", flipped, "damaged"},
      {"a header checksum", FolderKeva(badSum), "checksum does not hold"},
      {"a '..' name", FolderKeva(TarOf({top, Member("docs/../evil", T::File, "x")})), "'..'"},
      {"another first member", FolderKeva(TarOf({Member("other/", T::Folder)})), "first member"},
      {"a link to /tmp, then a member beneath it",
       FolderKeva(TarOf({top, Member("docs/l", T::Link, "", Path("outside")),
                         Member("docs/l/x", T::File, "x")})),
       "whose folder is no folder member"},
      {"a link to a link",
       FolderKeva(TarOf({top, Member("docs/s/", T::Folder), Member("docs/l1", T::Link, "", "s"),
                         Member("docs/l2", T::Link, "", "l1/x")})),
       "leads outside"},
      {"a link out", FolderKeva(TarOf({top, Member("docs/up", T::Link, "", "../x")})),
       "leads outside"},
      {"a name twice",
       FolderKeva(TarOf({top, Member("docs/a", T::File, "1"), Member("docs/a/", T::Folder)})),
       "twice"},
      {"a folder before its own", FolderKeva(TarOf({top, Member("docs/s/x", T::File, "x")})),
       "whose folder is no folder member"},
      {"a hard link",
       FolderKeva(TarOf({top,
                         [] {
                           Bytes h = Member("docs/h", T::File);
                           // '1' is tar's type for a hard link. The checksum must be computed
                           // again after the change, or the file would be refused for that and not
                           // for its type.
                           h[156] = '1';
                           unsigned sum = 0;
                           // The checksum's own eight bytes, 148 to 155, count as spaces in the
                           // sum, as tar defines it.
                           for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
                           snprintf(reinterpret_cast<char*>(&h[148]), 7, "%06o", sum);
                           return h;
                         }()})),
       "a member of a kind"},
      {"no end blocks", FolderKeva(Bytes(good.begin(), good.end() - 1024)), "cut short"},
      {"bytes after the end", FolderKeva([&] {
         Bytes t = good;
         t.push_back('!');
         return t;
       }()),
       "after its end"},
      {"a name that is no NAME.tar", FolderKeva(good, "docs"), "no NAME.tar"},
  };
  fs::create_directory(Path("run"));
  // The absolute link of one case points here. A reader that wrote docs/l/x through that link
  // would leave a file in this folder.
  fs::create_directory(Path("outside"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("crafted.kv"), c.kv);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-t"}, {"-l"}, {"-d", "-o", "run/docs"}}) {
      // Listing and testing must refuse the file just as extracting does, with the same message,
      // so -l and -t cannot approve what -d rejects.
      args.push_back("crafted.kv");
      RunResult r = Keva(args);
      EXPECT_EQ(r.status, 1) << args[0];
      EXPECT_NE(r.err.find(c.message), std::string::npos) << args[0] << ": " << r.err;
      EXPECT_TRUE(fs::is_empty(Path("run"))) << args[0] << ": something was created";
      EXPECT_TRUE(fs::is_empty(Path("outside"))) << args[0] << ": something was created";
    }
  }
  // The good one, for contrast, is made.
  WriteFile(Path("crafted.kv"), goodKeva);
  // Shows that the decode command used above does create run/docs when the file is good, so the
  // empty folders there come from the refusals.
  RunResult r = Keva({"-d", "-o", "run/docs", "crafted.kv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Str(ReadFile(Path("run/docs/a"))), "x");
}

}  // namespace
}  // namespace keva::test
