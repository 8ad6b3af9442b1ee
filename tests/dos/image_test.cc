// The DOS programs' files as DOS's loader reads them: the MZ header that
// dos.ld writes, and the length stamp that tools/stamp.cc fills in.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

uint32_t Word(const std::string& F, size_t At) {
  return static_cast<uint8_t>(F[At]) | static_cast<uint32_t>(static_cast<uint8_t>(F[At + 1])) << 8;
}

// The length stamp Name in F: the tag once, and its value behind it.
uint32_t Stamp(const std::string& F, const std::string& Name) {
  std::string Tag = ("KEVA-LENGTH-STAMP:" + Name).append(32 - 18 - Name.size(), '\0');
  size_t At = F.find(Tag);
  EXPECT_NE(At, std::string::npos) << Name;
  EXPECT_EQ(F.find(Tag, At + 1), std::string::npos) << Name;
  return At == std::string::npos ? 0 : Word(F, At + 32) | Word(F, At + 34) << 16;
}

TEST(DosImage, TheHeaderLoadsTheImageAloneAndAsksForTheStacksSegment) {
  for (std::string Name : {"test/DEMO.EXE", "test/TYPEKEYS.EXE", "test/RUNEXIT.EXE",
                           "test/SAVESCRN.EXE", "KEVASFX.EXE"}) {
    SCOPED_TRACE(Name);
    std::string F = ReadFile(KEVA_DOS_OUT "/" + Name);
    ASSERT_GT(F.size(), 32u);
    EXPECT_EQ(F.substr(0, 2), "MZ");
    // The load size, in 512-byte pages and the bytes of the last one, is the
    // file: bytes appended behind it stay on disk.
    EXPECT_EQ(Word(F, 4), (F.size() + 511) / 512);
    EXPECT_EQ(Word(F, 2), F.size() % 512);
    EXPECT_EQ(Word(F, 6), 0u);  // no relocations
    EXPECT_EQ(Word(F, 8), 2u);  // 32 bytes of header
    // SS:SP at the top of the data segment, and memory beyond the image up
    // to its end, counted from the PSP (16 paragraphs), and no more. SS is
    // the PSP's segment (the load segment less 16) in the tiny model; the
    // self-extractor's data has a segment of its own behind the code.
    uint32_t ImageParagraphs = (static_cast<uint32_t>(F.size()) - 32 + 15) / 16;
    uint32_t DataParagraph = (Word(F, 14) + 0x10) & 0xFFFF;  // from the PSP
    if (Name == "KEVASFX.EXE")
      EXPECT_GT(DataParagraph, 0u);
    else
      EXPECT_EQ(DataParagraph, 0u);
    EXPECT_EQ(Word(F, 10), DataParagraph + 0x1000 - 0x10 - ImageParagraphs);
    EXPECT_EQ(Word(F, 12), Word(F, 10));
    EXPECT_EQ(Word(F, 16), 0xFFFCu);  // SP at the segment's top
    // CS = the PSP's segment: IP is an offset from it.
    EXPECT_EQ(Word(F, 22), 0xFFF0u);
    EXPECT_EQ(Word(F, 20), 0x100u);  // the start-up is the image's first byte, at 0x100
  }
}

TEST(DosImage, TheLengthStampHoldsTheFilesLength) {
  std::string F = ReadFile(KEVA_DOS_TEST_DIR "/DEMO.EXE");
  EXPECT_EQ(Stamp(F, "DemoSize"), F.size());
}

// The stored self-extractor is packed with its stamp inside, which only a
// run can read (tests/dos/kevasfx_test.cc); it stays within its budget of
// 10,240 bytes (the original's was 8,850: the options, the question before
// a file is replaced, the integrity record, the names DOS would change
// refused before anything is made and -d's folders made as mkdir -p makes
// them are what it carries beyond).
TEST(DosImage, TheStoredSelfExtractorIsPackedWithinItsBudget) {
  std::string F = ReadFile(KEVA_DOS_OUT "/KEVASFX.EXE");
  EXPECT_LE(F.size(), 10240u);
  EXPECT_EQ(F.find("KEVA-LENGTH-STAMP:"), std::string::npos) << "the image is packed";
  EXPECT_EQ(F[32], '\xEB') << "the unpacker comes first";
}

// The converter's header loads the converter alone; the stored
// self-extractor follows it from StubOffset on, byte for byte.
TEST(DosImage, TheConverterCarriesTheStoredSelfExtractorBehindItsImage) {
  std::string F = ReadFile(KEVA_DOS_OUT "/KEVAEXE.EXE"),
              Sfx = ReadFile(KEVA_DOS_OUT "/KEVASFX.EXE");
  uint32_t StubOffset = Stamp(F, "StubOffset");
  ASSERT_EQ(F.size(), StubOffset + Sfx.size());
  EXPECT_TRUE(F.compare(StubOffset, Sfx.size(), Sfx) == 0);
  EXPECT_EQ(Word(F, 4), (StubOffset + 511) / 512);
  EXPECT_EQ(Word(F, 2), StubOffset % 512);
}

}  // namespace
