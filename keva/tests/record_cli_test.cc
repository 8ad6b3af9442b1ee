// The integrity record as a user of keva meets it: a damaged file fails
// -t and -d and leaves nothing behind, a file without a record (however its
// last bytes look) passes as before, and -d gives a rebuilt file its
// original's mode and time.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "format/integrity.h"
#include "keva/tests/cli_fixture.h"

namespace keva::test {
namespace {

namespace fs = std::filesystem;

class RecordCliTest : public CliTest {};

constexpr int RecordBytes = format::RecordSize;

/// The files in dir.
int FilesIn(const std::string& dir) {
  return int(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST_F(RecordCliTest, EverySingleBitFlipFailsTestAndDecompressLeavingNothing) {
  WriteFile(Path("flip.txt"), text_);
  ASSERT_EQ(Keva({"flip.txt"}).status, 0);
  const Bytes kv = ReadFile(Path("flip.txt.kv"));
  const int header = 9 + 8, end = int(kv.size());
  const std::string record = "damaged (check failed): the integrity record is damaged ";
  struct Case {
    const char* what;
    int offset;
    uint8_t bit;
    std::string err;  ///< what keva says after "keva: x.kv: ", or only "damaged" when that depends
  };
  const Case cases[] = {
      {"size, top byte", 3, 0x01, "damaged"},
      {"size, low byte", 6, 0x20, "damaged (check failed): the coded stream does not end where"},
      {"name length", 7, 0x01, "damaged"},
      {"name", 9, 0x01, "damaged (check failed): the header (size, name or MinLen)"},
      {"MinLen", 16, 0x01, "damaged"},
      {"early stream", header + 10, 0x08, "damaged"},
      {"middle stream", (header + end - RecordBytes) / 2, 0x40, "damaged"},
      {"late stream", end - RecordBytes - 5, 0x02, "damaged"},
      {"record magic", end - 52, 0x01, record + "(its magic)"},
      {"record version", end - 48, 0x02, record + "(its own CRC-32C)"},
      {"record length", end - 47, 0x01, "damaged (check failed): the integrity record's length"},
      {"record flags", end - 46, 0x04, record + "(its own CRC-32C)"},
      {"record stream end", end - 44, 0x80, record + "(its own CRC-32C)"},
      {"record data check, stream 0", end - 39, 0x10, record + "(its own CRC-32C)"},
      {"record data check, stream 2", end - 29, 0x02, record + "(its own CRC-32C)"},
      {"record header CRC", end - 27, 0x01, record + "(its own CRC-32C)"},
      {"record mode", end - 22, 0x01, record + "(its own CRC-32C)"},
      {"record time", end - 13, 0x01, record + "(its own CRC-32C)"},
      {"record stream end again", end - 9, 0x01, record + "(its own CRC-32C)"},
      {"record's own CRC", end - 6, 0x01, record + "(its own CRC-32C)"},
      {"last byte", end - 1, 0x01, record + "(its magic)"},
  };
  for (const Case& c : cases) {
    std::string dir = Path(std::to_string(c.offset));
    fs::create_directory(dir);
    Bytes damaged = kv;
    damaged[c.offset] ^= c.bit;
    WriteFile(dir + "/x.kv", damaged);
    for (const char* mode : {"-t", "-d"}) {
      RunResult r = test::Run({KEVA_PROGRAM, mode, "x.kv"}, dir);
      EXPECT_EQ(r.status, 1) << c.what << " " << mode;
      EXPECT_EQ(r.err.rfind("keva: x.kv: " + c.err, 0), 0u)
          << c.what << " " << mode << ": " << r.err;
      EXPECT_EQ(FilesIn(dir), 1) << c.what << " " << mode << ": something was left behind";
    }
  }
}

/// A stream of literals, then tail as coded bytes, and a header whose size
/// is what that stream decodes to: the last bytes of the KEVA data are tail,
/// and the decode consumes them all. Where tail's own bytes end inside an
/// item, the literals before it leave the last group open by a few more, so
/// that tail's first bytes are literals and its items fall elsewhere.
Bytes StreamEndingIn(const Bytes& tail) {
  Bytes literals = TextBytes(4807, 5);
  for (size_t open = 0; open < 8; ++open) {
    Bytes stream;
    for (size_t i = 0; i < 4800; i += 8) {
      stream.push_back(0);  // a flag byte of eight literals
      stream.insert(stream.end(), literals.begin() + i, literals.begin() + i + 8);
    }
    stream.push_back(0);  // eight literals: open of them here, the rest from tail
    stream.insert(stream.end(), literals.begin() + 4800, literals.begin() + 4800 + open);
    stream.insert(stream.end(), tail.begin(), tail.end());
    Decoded all = DecodeBytes(MakeKeva(0xFFFFFFFF, 2, stream, "tail.bin"));
    EXPECT_FALSE(all.result.outsideWindow);
    Bytes kv = MakeKeva(uint32_t(all.result.written), 2, stream, "tail.bin");
    Decoded d = DecodeBytes(kv);
    if (d.result.complete && d.tail.end == kv.size()) return kv;
  }
  ADD_FAILURE() << "no stream ends in these bytes";
  return {};
}

TEST_F(RecordCliTest, FilesWithoutARecordPassAsBefore) {
  WriteFile(Path("a"), text_);
  WriteFile(Path("b"), TextBytes(3000, 12));
  // b's record carries its time: a fixed one gives the same record, and so
  // the same stream ending in it, on every run.
  struct timespec times[2] = {{0, UTIME_OMIT}, {981173106, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("b").c_str(), times, 0), 0);
  ASSERT_EQ(Keva({"-o", "b.kv", "b"}).status, 0);
  ASSERT_EQ(Keva({"--no-record", "-o", "plain.kv", "a"}).status, 0);
  Bytes plain = ReadFile(Path("plain.kv")), other = ReadFile(Path("b.kv"));
  Bytes otherRecord(other.end() - RecordBytes, other.end());
  Bytes copied = plain;  // another file's record appended
  copied.insert(copied.end(), otherRecord.begin(), otherRecord.end());
  WriteFile(Path("copied.kv"), copied);
  Bytes inStream = StreamEndingIn(otherRecord);
  ASSERT_FALSE(inStream.empty());
  ASSERT_TRUE(std::equal(otherRecord.begin(), otherRecord.end(), inStream.end() - RecordBytes));
  WriteFile(Path("instream.kv"), inStream);
  const std::string trailing = "warning: bytes after the end of the data are ignored\n";
  struct Case {
    std::string file, err;
  };
  const Case cases[] = {
      {"plain.kv", "keva: plain.kv: OK, 100000 bytes, no integrity record\n"},
      {"copied.kv",
       "keva: copied.kv: " + trailing + "keva: copied.kv: OK, 100000 bytes, no integrity record\n"},
      {"instream.kv", "keva: instream.kv: OK, " + std::to_string(DecodeBytes(inStream).out.size()) +
                          " bytes, no integrity record\n"},
      {"b.kv", "keva: b.kv: OK, 3000 bytes, integrity record holds\n"},
  };
  for (const Case& c : cases) {
    RunResult t = Keva({"-tv", c.file});
    EXPECT_EQ(t.status, 0) << c.file << ": " << t.err;
    EXPECT_EQ(t.err, c.err);
    RunResult d = Keva({"-dc", c.file});
    EXPECT_EQ(d.status, 0) << c.file << ": " << d.err;
    EXPECT_TRUE(FromStr(d.out) == DecodeBytes(ReadFile(Path(c.file))).out) << c.file;
  }
  EXPECT_EQ(Keva({"-dc", "copied.kv"}).out, Str(text_));
}

TEST_F(RecordCliTest, DecompressGivesBackModeAndTime) {
  mode_t umaskNow = umask(0);
  umask(umaskNow);
  struct Case {
    mode_t mode, back;  ///< the original's, and the rebuilt file's before the umask
  };
  const Case cases[] = {{0755, 0755}, {0600, 0600}, {0640, 0640}, {04755, 0755}, {03777, 0777}};
  for (const Case& c : cases) {
    WriteFile(Path("prog"), text_);
    ASSERT_EQ(chmod(Path("prog").c_str(), c.mode), 0);
    struct timespec times[2] = {{0, UTIME_OMIT}, {981173106, 0}};  // 3 February 2001
    ASSERT_EQ(utimensat(AT_FDCWD, Path("prog").c_str(), times, 0), 0);
    ASSERT_EQ(Keva({"-f", "prog"}).status, 0);
    fs::remove(Path("prog"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-d", "prog.kv"}, {"-d", "-o", "out", "prog.kv"}}) {
      RunResult d = Keva(args);
      ASSERT_EQ(d.status, 0) << d.err;
      struct stat st;
      ASSERT_EQ(stat(Path(args.size() == 2 ? "prog" : "out").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.back & ~umaskNow) << std::oct << c.mode;
      EXPECT_EQ(st.st_mtime, 981173106) << std::oct << c.mode;
    }
    fs::remove(Path("out"));
  }
  // Standard input that is a pipe records neither: the rebuilt file gets the usual mode and time.
  RunResult c = Keva({"-N", "piped"}, Str(text_));
  WriteFile(Path("piped.kv"), FromStr(c.out));
  ASSERT_EQ(Keva({"-d", "piped.kv"}).status, 0);
  struct stat st;
  ASSERT_EQ(stat(Path("piped").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~umaskNow);
  EXPECT_GT(st.st_mtime, 981173106);
}

}  // namespace
}  // namespace keva::test
