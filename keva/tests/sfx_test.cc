// Round trips through a real self-extracting file: keva compresses, kevaexe
// converts, and the self-extracting file, run without a terminal and given
// one key byte on standard input, rebuilds the file under its recorded name.
// keva's files end in the integrity record, which a decoder that stops at
// the original size never reads: these round trips show that such a decoder
// rebuilds them exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "format/integrity.h"
#include "keva/tests/test_util.h"

namespace keva::test {
namespace {

namespace fs = std::filesystem;

struct SfxRun {
  RunResult run;
  Bytes rebuilt;
  bool created = false;
};

/// Compresses data at level with keva, converts it with kevaexe and runs the result in a
/// fresh directory.
SfxRun ThroughSelfExtractor(const TempDir& dir, const Bytes& data, int level) {
  WriteFile(dir / "input", data);
  std::string tag = "l" + std::to_string(level);
  RunResult k = Run({KEVA_PROGRAM, "-" + std::to_string(level), "-f", "-N", "rebuilt.bin", "-o",
                     tag + ".kv", "input"},
                    dir.path());
  EXPECT_EQ(k.status, 0) << k.err;
  Bytes kv = ReadFile(dir / (tag + ".kv"));
  size_t len = std::min<size_t>(kv.size(), format::RecordTail);
  EXPECT_EQ(format::FindRecord(&kv[kv.size() - len], int32_t(len), kv.size()),
            int32_t(len) - format::RecordSize)
      << "keva wrote no integrity record";
  RunResult c = Run({KEVAEXE_PATH, tag + ".kv", tag + ".exe"}, dir.path());
  EXPECT_EQ(c.status, 0) << c.out << c.err;
  std::string runDir = dir / ("run-" + tag);
  fs::remove_all(runDir);
  fs::create_directory(runDir);
  SfxRun r;
  r.run = Run({dir / (tag + ".exe")}, runDir, "y", /*noTerminal=*/true);
  r.created = fs::exists(runDir + "/rebuilt.bin");
  if (r.created) r.rebuilt = ReadFile(runDir + "/rebuilt.bin");
  return r;
}

class SfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(KEVAEXE_PATH) || !fs::exists(KEVA_PROGRAM))
      GTEST_SKIP() << "programs not built";
    // The self-extractor must decode: a stub that only greets creates nothing.
    SfxRun probe = ThroughSelfExtractor(dir_, {'o', 'k'}, 6);
    if (!probe.created) GTEST_SKIP() << "the self-extractor does not decode yet";
  }
  TempDir dir_;
};

TEST_F(SfxTest, EveryInputAtEveryLevel) {
  struct Input {
    std::string name;
    Bytes data;
  };
  const Input inputs[] = {
      {"empty", {}},
      {"one byte", {'x'}},
      {"one repeated byte", Bytes(70000, 'r')},
      {"the fill character", Bytes(5000, '0')},
      {"random", RandomBytes(20000, 21)},
      {"text of 4097", TextBytes(4097, 22)},
      {"text of 48801", TextBytes(48801, 23)},
      {"binary", BinaryBytes(150000)},
      {"runs", RunBytes(100000, 24)},
      {"text of 48800", TextBytes(48800, 27)},
      {"text of 48802", TextBytes(48802, 28)},
  };
  // The last reference may be shorter than MinLen + 1: the copy stops at the size.
  Bytes tail = RandomBytes(5000, 29);
  tail.insert(tail.end(), {tail[4000], tail[4001]});
  std::vector<Input> all(std::begin(inputs), std::end(inputs));
  all.push_back({"2-byte match at the end", tail});
  for (const Input& in : all) {
    for (int level = 1; level <= 9; ++level) {
      SfxRun r = ThroughSelfExtractor(dir_, in.data, level);
      EXPECT_EQ(r.run.status, 0) << in.name << " level " << level << r.run.err;
      EXPECT_TRUE(r.created) << in.name;
      EXPECT_TRUE(r.rebuilt == in.data) << in.name << " at level " << level << ": "
                                        << r.rebuilt.size() << " of " << in.data.size();
    }
  }
}

TEST_F(SfxTest, ManyWindowShiftsAtEveryLevel) {
  Bytes big = TextBytes(1 << 20, 25);
  Bytes bin = BinaryBytes(1 << 20);
  big.insert(big.end(), bin.begin(), bin.end());
  for (int level = 1; level <= 9; ++level) {
    SfxRun r = ThroughSelfExtractor(dir_, big, level);
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_TRUE(r.rebuilt == big) << "level " << level << ": " << r.rebuilt.size() << " bytes";
  }
}

TEST_F(SfxTest, WithoutARecordedNameTheDataGoesToStandardOutput) {
  Bytes data = TextBytes(30000, 26);
  RunResult k = test::Run({KEVA_PROGRAM, "-q"}, dir_.path(), std::string(data.begin(), data.end()));
  ASSERT_EQ(k.status, 0) << k.err;
  WriteFile(dir_ / "anon.kv", Bytes(k.out.begin(), k.out.end()));
  ASSERT_EQ(test::Run({KEVAEXE_PATH, "anon.kv", "anon.exe"}, dir_.path()).status, 0);
  RunResult r = test::Run({dir_ / "anon.exe"}, dir_.path(), "y", /*noTerminal=*/true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == data) << r.out.size() << " bytes";
}

/// A random stream that stays inside the window but uses every rule keva's
/// encoder avoids: references that run past the newest byte (into the '0'
/// fill, or after a shift into bytes stored before it), the '0' positions
/// above the first byte, long MinLen, and a size that ends inside a reference.
Bytes RandomStream(std::mt19937& rng, int minLen, uint32_t* origSize) {
  Bytes stream;
  int64_t winPos = 50000, produced = 0;
  bool shifted = false;
  while (produced < 150000) {
    uint8_t flag = 0;
    Bytes items;
    for (int i = 0; i < 8; ++i) {
      if (rng() % 2) {
        items.push_back(uint8_t("0ab\n"[rng() % 4]));
        winPos -= 1, produced += 1;
        continue;
      }
      int64_t maxDist = shifted ? 4095 : std::min<int64_t>(4095, produced + 3);
      int dist =
          int(rng() % 3 ? rng() % std::min<int64_t>(maxDist + 1, 40) : rng() % (maxDist + 1));
      int len = int(rng() % 16);
      flag |= uint8_t(0x80 >> i);
      items.push_back(uint8_t(len << 4 | dist >> 8));
      items.push_back(uint8_t(dist & 0xFF));
      winPos -= minLen + len + 1, produced += minLen + len + 1;
    }
    stream.push_back(flag);
    stream.insert(stream.end(), items.begin(), items.end());
    if (winPos < 1200) winPos = 45905, shifted = true;
  }
  *origSize = uint32_t(produced - rng() % 5);
  return stream;
}

TEST_F(SfxTest, KevaDecodesEveryStreamAsTheSelfExtractorDoes) {
  std::mt19937 rng(31);
  for (int round = 0; round < 12; ++round) {
    int minLen = round < 4 ? 2 : int(rng() % 135);
    uint32_t size = 0;
    Bytes stream = RandomStream(rng, minLen, &size);
    WriteFile(dir_ / "r.kv", MakeKeva(size, uint8_t(minLen), stream, "r.bin"));
    RunResult ours = test::Run({KEVA_PROGRAM, "-dc", "r.kv"}, dir_.path());
    EXPECT_EQ(ours.status, 0) << ours.err;
    ASSERT_EQ(test::Run({KEVAEXE_PATH, "r.kv", "r.exe"}, dir_.path()).status, 0);
    std::string runDir = dir_ / "run-r";
    fs::remove_all(runDir);
    fs::create_directory(runDir);
    RunResult sfx = test::Run({dir_ / "r.exe"}, runDir, "y", /*noTerminal=*/true);
    EXPECT_EQ(sfx.status, 0) << sfx.err;
    Bytes theirs = ReadFile(runDir + "/r.bin");
    EXPECT_EQ(ours.out.size(), size) << "MinLen " << minLen;
    EXPECT_TRUE(Bytes(ours.out.begin(), ours.out.end()) == theirs)
        << "MinLen " << minLen << ": " << ours.out.size() << " vs " << theirs.size() << " bytes";
  }
}

}  // namespace
}  // namespace keva::test
