// The joined programs on disk: each length stamp holds the length of the
// file it describes, so the converter copies exactly the stored
// self-extractor and the self-extractor finds its data right behind itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadWhole(const char* Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The value of the stamp tagged Name, found exactly once in Bytes.
uint32_t StampIn(const std::string& Bytes, const std::string& Name) {
  std::string Tag = "KEVA-LENGTH-STAMP:" + Name;
  Tag.resize(32, '\0');
  size_t At = Bytes.find(Tag);
  EXPECT_NE(At, std::string::npos) << Name;
  EXPECT_EQ(Bytes.find(Tag, At + 1), std::string::npos) << Name << " stamped twice";
  if (At == std::string::npos) return 0;
  uint32_t V = 0;
  for (int I = 3; I >= 0; --I) V = V << 8 | static_cast<uint8_t>(Bytes[At + 32 + I]);
  return V;
}

TEST(BuildTest, StubSizeIsTheLengthOfTheStoredSelfExtractor) {
  std::string Sfx = ReadWhole(KEVASFX_PATH);
  ASSERT_GT(Sfx.size(), 0u);
  EXPECT_EQ(StampIn(Sfx, "StubSize"), Sfx.size());
}

TEST(BuildTest, StubOffsetIsTheLengthOfTheConverterProgram) {
  std::string Exe = ReadWhole(KEVAEXE_PATH);
  std::string Sfx = ReadWhole(KEVASFX_PATH);
  uint32_t StubOffset = StampIn(Exe.substr(0, Exe.size() - Sfx.size()), "StubOffset");
  ASSERT_EQ(StubOffset + Sfx.size(), Exe.size());
  EXPECT_TRUE(Exe.compare(StubOffset, std::string::npos, Sfx) == 0)
      << "the converter's tail is not the stored self-extractor";
}

}  // namespace
