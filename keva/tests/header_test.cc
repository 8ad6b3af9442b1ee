// The header as bytes, and how reading it fails.
#include <gtest/gtest.h>

#include "keva/tests/test_util.h"

namespace keva::test {
namespace {

TEST(HeaderTest, Layout) {
  Bytes h = EncodeHeader(Header{0x01020304, "hej.txt", 2});
  Bytes want = {0x4B, 0x56, 0x1A, 0x01, 0x02, 0x03, 0x04, 7, 'h', 'e', 'j', '.', 't', 'x', 't', 2};
  EXPECT_EQ(h, want);
}

TEST(HeaderTest, ReadsBackEveryField) {
  for (const Header& h : {Header{0, "", 1}, Header{0xFFFFFFFF, std::string(255, 'n'), 134},
                          Header{48801, "a/b.c", 2}}) {
    Decoded d = DecodeBytes(EncodeHeader(h));
    ASSERT_EQ(d.status, HeaderStatus::Ok);
    EXPECT_EQ(d.header.origSize, h.origSize);
    EXPECT_EQ(d.header.name, h.name);
    EXPECT_EQ(d.header.minLen, h.minLen);
  }
}

TEST(HeaderTest, DamagedHeaders) {
  Bytes good = EncodeHeader(Header{10, "name", 2});
  struct Case {
    const char* what;
    Bytes data;
    HeaderStatus want;
  };
  const Case cases[] = {
      {"empty", {}, HeaderStatus::BadSignature},
      {"wrong first byte", {'k', 'V', 0x1A}, HeaderStatus::BadSignature},
      {"wrong third byte", {'K', 'V', 0x1B, 0, 0, 0, 0, 0, 2}, HeaderStatus::BadSignature},
      {"cut inside the signature", {'K', 'V'}, HeaderStatus::BadSignature},
      {"cut inside the size", Bytes(good.begin(), good.begin() + 5), HeaderStatus::Truncated},
      {"cut inside the name", Bytes(good.begin(), good.begin() + 10), HeaderStatus::Truncated},
      {"MinLen missing", Bytes(good.begin(), good.end() - 1), HeaderStatus::Truncated},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeBytes(c.data).status, c.want) << c.what;
}

}  // namespace
}  // namespace keva::test
