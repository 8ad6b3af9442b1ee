// The worked examples of docs/format.md, as tests compare them with the
// bytes the programs write.
#pragma once

#include <ctype.h>
#include <stdint.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kevatest {

/// The bytes of the example of the section whose heading begins with
/// Section ("## 9."): the hexadecimal pairs that open each line of the
/// first block of code after its "### Example" (a line of "..." gives none).
inline std::vector<uint8_t> FormatPageExample(const std::string& Section) {
  std::ifstream Page(KEVA_SOURCE_DIR "/docs/format.md");
  std::string Line;
  while (std::getline(Page, Line) && Line.rfind(Section, 0) != 0) continue;
  while (std::getline(Page, Line) && Line != "### Example") continue;
  while (std::getline(Page, Line) && Line != "```") continue;
  std::vector<uint8_t> Example;
  while (std::getline(Page, Line) && Line != "```") {
    std::istringstream Words(Line);
    std::string W;
    while (Words >> W && W.size() == 2 && isxdigit(W[0]) && isxdigit(W[1]))
      Example.push_back(static_cast<uint8_t>(std::stoi(W, nullptr, 16)));
  }
  return Example;
}

}  // namespace kevatest
