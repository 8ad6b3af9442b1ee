#include "runtime/shownname.h"

#include <gtest/gtest.h>

#include <string>

namespace runtime {
namespace {

Text TextOfBytes(const std::string& S) {
  Text T;
  for (char C : S) AppendChar(T, static_cast<uint8_t>(C));
  return T;
}

TEST(ShownName, MasksControlsAndBrokenUtf8AndShowsText) {
  struct Case {
    std::string Name, Shown;
  } Cases[] = {
      {"hej.txt", "hej.txt"},
      {" ~", " ~"},
      {"\x1b[2Jx", "?[2Jx"},
      {std::string("a\0b", 3), "a?b"},
      {"tab\there\r\n", "tab?here??"},
      {"\x7f", "?"},
      // C1 controls, as UTF-8 characters and as lone bytes: an 8-bit
      // terminal takes 0x9B for ESC [.
      {"\xc2\x80|\xc2\x9f", "?|?"},
      {"\x9b"
       "2J.txt",
       "?2J.txt"},
      {"\x80\x9f\xa0\xff", "????"},
      // Text in UTF-8 is shown as it is, up to U+10FFFF.
      {"привет.txt", "привет.txt"},
      {"\xc2\xa0\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
       "\xc2\xa0\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
      // Overlong forms, surrogates, code points beyond U+10FFFF and a
      // sequence cut short are masked byte by byte.
      {"\xc0\xaf", "??"},
      {"\xe0\x80\xaf", "???"},
      {"\xed\xa0\x80", "???"},
      {"\xf4\x90\x80\x80", "????"},
      {"ab\xe2\x82", "ab??"},
      {"\xe2\x82x", "??x"},
      // The controls of the text's direction, each one character; their
      // neighbours, and the characters just outside their ranges, are text.
      {"a\xe2\x80\xaetxt.exe", "a?txt.exe"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "????"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "????"},
      {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "???"},
      {"\xe2\x80\x8d\xe2\x80\x90\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b\xd8\x9d",
       "\xe2\x80\x8d\xe2\x80\x90\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b\xd8\x9d"},
  };
  for (const Case& C : Cases) {
    Text T = ShownName(TextOfBytes(C.Name));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(T.Ch + 1), T.Len), C.Shown) << C.Name;
  }
}

}  // namespace
}  // namespace runtime
