#include "runtime/text.h"

#include <gtest/gtest.h>

#include <string>

namespace runtime {
namespace {

std::string Str(const Text& T) {
  return std::string(reinterpret_cast<const char*>(T.Ch + 1), T.Len);
}

TEST(TextTest, KeepsAtMost255CharactersCountedFromOne) {
  std::string Long(300, 'x');
  Long[0] = 'a';
  Text T = TextOf(Long.c_str());
  EXPECT_EQ(T.Len, 255);
  EXPECT_EQ(T.Ch[1], 'a');
  AppendChar(T, 'z');
  Append(T, "more");
  EXPECT_EQ(Str(T), Long.substr(0, 255));
}

TEST(TextTest, AppendsTextsStringsAndCharacters) {
  Text T = TextOf("Convert");
  Append(T, TextOf("ing ["));
  AppendChar(T, 'x');
  EXPECT_EQ(Str(T), "Converting [x");
  EXPECT_EQ(Str(TextOf("")), "");
}

}  // namespace
}  // namespace runtime
