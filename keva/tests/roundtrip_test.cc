// Every level compresses every kind of input so that the decoder gives it
// back byte for byte; and the top level is the smallest.
#include <gtest/gtest.h>

#include "format/stream.h"
#include "keva/input_window.h"
#include "keva/tests/test_util.h"

namespace keva::test {
namespace {

struct Input {
  std::string name;
  Bytes data;
};

/// Inputs that find faults: the smallest files, runs, sizes on each side of
/// every buffer and window boundary, and kinds of content.
std::vector<Input> SmallInputs() {
  std::vector<Input> v = {
      {"empty", {}},
      {"one byte", {'x'}},
      {"two equal bytes", {'y', 'y'}},
      {"three equal bytes", {'z', 'z', 'z'}},
      {"the fill character", Bytes(40, '0')},
      {"one repeated byte", Bytes(100000, 0xAA)},
      {"runs", RunBytes(150000, 3)},
      {"random", RandomBytes(70000, 4)},
      {"text", TextBytes(200000, 5)},
      {"binary", BinaryBytes(200000)},
  };
  const size_t edges[] = {format::HistoryBytes, 48801, StreamBufferBytes, (1 << 16) + 4096,
                          InputWindowBytes};
  for (size_t edge : edges)
    for (size_t n : {edge - 1, edge, edge + 1})
      v.push_back({"text of " + std::to_string(n), TextBytes(n, uint32_t(n))});
  // A short reference may end the file: a pair repeated at the very end.
  Bytes tail = RandomBytes(5000, 6);
  tail.push_back(tail[4000]);
  tail.push_back(tail[4001]);
  v.push_back({"2-byte match at the end", tail});
  return v;
}

/// Several MiB of mixed content: many window shifts, many input refills.
Bytes LargeInput() {
  Bytes b;
  for (uint32_t i = 0; b.size() < 6u << 20; ++i) {
    Bytes part = i % 3 == 0   ? TextBytes(300000, i)
                 : i % 3 == 1 ? BinaryBytes(200000)
                              : RunBytes(100000, i);
    b.insert(b.end(), part.begin(), part.end());
  }
  return b;
}

void ExpectRoundTrip(const Bytes& data, const LevelParams& p, const std::string& what) {
  CompressResult r;
  Bytes kv = CompressBytes(data, p, "file.bin", &r);
  Decoded d = DecodeBytes(kv);
  ASSERT_EQ(d.status, HeaderStatus::Ok) << what;
  EXPECT_EQ(d.header.name, "file.bin") << what;
  EXPECT_EQ(d.header.origSize, data.size()) << what;
  EXPECT_EQ(int(d.header.minLen), r.minLen) << what;
  EXPECT_TRUE(d.result.complete) << what;
  EXPECT_TRUE(d.out == data) << what << ": decoded " << d.out.size() << " bytes";
  EXPECT_EQ(r.outBytes, kv.size()) << what;
  // The record follows the stream exactly where the decode ended, and holds.
  EXPECT_TRUE(d.tail.present) << what;
  EXPECT_EQ(d.tail.end + format::RecordSize, kv.size()) << what;
  EXPECT_EQ(d.tail.check, format::RecordCheck::Good) << what;
}

TEST(RoundTripTest, EveryLevelEveryInput) {
  std::vector<Input> inputs = SmallInputs();
  for (int level = MinLevel; level <= MaxLevel; ++level)
    for (const Input& in : inputs)
      ExpectRoundTrip(in.data, ParamsForLevel(level),
                      "level " + std::to_string(level) + ", " + in.name);
}

TEST(RoundTripTest, LargeFileAtEveryLevel) {
  Bytes big = LargeInput();
  for (int level = MinLevel; level <= MaxLevel; ++level)
    ExpectRoundTrip(big, ParamsForLevel(level), "level " + std::to_string(level));
}

// An input of more than one 4 MiB piece is parsed piece by piece, by as
// many threads as asked: the file is the same for every count, and it
// decodes. The pieces end inside a run and inside text, and the last one
// ends the file with a short match, which only the file's end allows.
TEST(RoundTripTest, PiecesGiveTheSameFileForEveryThreadCount) {
  Bytes data = TextBytes(3u << 20, 9);
  Bytes run = RunBytes(3u << 20, 10);
  data.insert(data.end(), run.begin(), run.end());
  Bytes binary = BinaryBytes(3u << 20);
  data.insert(data.end(), binary.begin(), binary.end());
  data.insert(data.end(), {'a', 'b', 'x', 'a', 'b'});
  // Each piece ends with a pair seen six bytes before: a 2-byte match that a
  // piece may not take, as it ends no file.
  for (size_t end = 4u << 20; end < data.size(); end += 4u << 20) {
    const uint8_t tail[] = {0xF1, 0xF2, 0x11, 0x93, 0x27, 0xC5, 0xF1, 0xF2};
    std::copy(std::begin(tail), std::end(tail), data.begin() + std::ptrdiff_t(end - sizeof tail));
  }
  for (int level : {1, 6, 7}) {
    LevelParams p = ParamsForLevel(level);
    std::string what = "level " + std::to_string(level);
    ExpectRoundTrip(data, p, what);
    Bytes one = CompressBytes(data, p);
    for (int threads : {2, 5}) {
      p.threads = threads;
      EXPECT_TRUE(CompressBytes(data, p) == one) << what << ", " << threads << " threads";
    }
  }
}

TEST(RoundTripTest, EveryMinLenCandidate) {
  Bytes data = TextBytes(60000, 8);
  data.insert(data.end(), 5000, 'q');
  for (int minLen : {1, 2, 3, 5, 8, 13, 16, 17, 31, 64, 100, 133, format::MaxSafeMinLen}) {
    LevelParams p{Parse::Optimal, 256, minLen};
    ExpectRoundTrip(data, p, "MinLen " + std::to_string(minLen));
    ExpectRoundTrip(data, LevelParams{Parse::Lazy, 16, minLen},
                    "lazy MinLen " + std::to_string(minLen));
  }
}

/// The size of header and coded stream, without the record.
size_t SizeOf(const Bytes& data, const LevelParams& p) {
  return CompressBytes(data, p, "f", nullptr, NoRecord()).size();
}

TEST(RoundTripTest, TopLevelIsSmallestOnRealContent) {
  for (const Input& in :
       {Input{"text", TextBytes(300000, 9)}, Input{"binary", BinaryBytes(300000)}}) {
    size_t greedy = SizeOf(in.data, LevelParams{Parse::Greedy, 4096});
    size_t lazy = SizeOf(in.data, ParamsForLevel(DefaultLevel));
    size_t optimal2 = SizeOf(in.data, ParamsForLevel(8));
    size_t top = SizeOf(in.data, ParamsForLevel(9));
    EXPECT_LT(top, greedy) << in.name;
    if (in.name == "text") {
      EXPECT_LT(top, greedy * 99 / 100);  // by more than 1% on text
    }
    EXPECT_LT(optimal2, lazy) << in.name;
    EXPECT_LE(top, optimal2 + 1) << in.name;  // the chosen MinLen never loses to MinLen 2
  }
}

TEST(RoundTripTest, InputThatChangesSizeWhileReadIsAnError) {
  // The size is taken before reading; a file that then holds fewer or more
  // bytes must fail cleanly, never read past what it holds.
  Bytes data = TextBytes(300000, 10);
  for (int level = MinLevel; level <= MaxLevel; ++level) {
    for (auto [claimed, error] : {std::pair{data.size() + 70000, "file shrank while it was read"},
                                  std::pair{data.size() - 1, "file grew while it was read"}}) {
      FILE* src = tmpfile();
      FILE* dst = tmpfile();
      fwrite(data.data(), 1, data.size(), src);
      rewind(src);
      CompressResult r = Compress(src, claimed, "f", dst, ParamsForLevel(level));
      EXPECT_FALSE(r.ok) << level;
      EXPECT_EQ(r.error, error) << level;
      fclose(src);
      fclose(dst);
    }
  }
}

TEST(RoundTripTest, TopLevelChoosesTheBestOfEveryMinLen) {
  // Text with runs of every length: no MinLen wins by far, so a wrong choice shows.
  Bytes data = TextBytes(20000, 14);
  for (int i = 1; i < 60; ++i) data.insert(data.end(), size_t(i * 7), uint8_t('a' + i % 26));
  size_t best = SIZE_MAX;
  for (int minLen = 1; minLen <= format::MaxSafeMinLen; ++minLen)
    best = std::min(best, SizeOf(data, LevelParams{Parse::Optimal, 4096, minLen}));
  // The header and the last flag byte's padding may differ by a byte.
  EXPECT_LE(SizeOf(data, ParamsForLevel(MaxLevel)), best + 1);
}

TEST(RoundTripTest, RunsAndPatternsUseTheLongestReferencesAtEveryLevel) {
  // A copy cannot overlap its own bytes, so a run is copied from a multiple of
  // its period back; every level must find it: 17 bits for 18 bytes at MinLen 2.
  Bytes run(200000, 'z'), pattern;
  while (pattern.size() < 200000)
    pattern.insert(pattern.end(), {'a', 'b', 'c', 'd', 'e', 'f', 'g'});
  for (int level = MinLevel; level < MaxLevel; ++level) {
    for (const Bytes* in : {&run, &pattern}) {
      size_t limit = in->size() * 17 / (18 * 8) + 64;
      EXPECT_LT(SizeOf(*in, ParamsForLevel(level)), limit) << "level " << level;
    }
  }
  // The optimal parse, decided a block at a time, loses nothing where blocks join.
  Bytes longRun(1 << 20, 'z');
  EXPECT_LE(SizeOf(longRun, ParamsForLevel(8)), SizeOf(longRun, ParamsForLevel(DefaultLevel)));
}

TEST(RoundTripTest, ShortReferenceEndsTheFile) {
  // Two bytes seen 1000 bytes back end the file: one reference (17 bits) of
  // MinLen + 1 bytes, cut to two by the size, rather than two literals.
  Bytes body = RandomBytes(5000, 6), tail = body;
  tail.insert(tail.end(), {body[4000], body[4001]});
  for (int level = MinLevel; level <= MaxLevel; ++level) {
    CompressResult without, with;
    CompressBytes(body, ParamsForLevel(level), "f", &without);
    CompressBytes(tail, ParamsForLevel(level), "f", &with);
    EXPECT_EQ(with.references, without.references + 1) << level;
    EXPECT_EQ(with.literals, without.literals) << level;
  }
}

TEST(RoundTripTest, RepeatedByteChoosesTheLongestReferences) {
  CompressResult r;
  Bytes kv = CompressBytes(Bytes(200000, 'a'), ParamsForLevel(9), "f", &r, NoRecord());
  EXPECT_EQ(r.minLen, format::MaxSafeMinLen);
  // 135 literals before the first reference fits, then 150 bytes per 17-bit reference.
  EXPECT_LT(kv.size(), 135 * 9 / 8 + 200000 / 150 * 17 / 8 + 16);
}

}  // namespace
}  // namespace keva::test
