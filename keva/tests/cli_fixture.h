// The fixture of the tests that run the keva program as a user does: a
// temporary directory to work in, and the program run there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "keva/tests/test_util.h"

namespace keva::test {

class CliTest : public ::testing::Test {
 protected:
  /// Runs keva with args in the directory, input on standard input.
  RunResult Keva(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), KEVA_PROGRAM);
    return test::Run(args, dir_.path(), input);
  }
  std::string Path(const std::string& name) const { return dir_ / name; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  /// Whether keva left (or is making) a file under a temporary name.
  bool HasTemporaryFile() const {
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().filename().string().rfind(".keva", 0) == 0) return true;
    return false;
  }

  TempDir dir_;
  Bytes text_ = TextBytes(100000, 11);
};

inline std::string Str(const Bytes& b) {
  return std::string(b.begin(), b.end());
}
inline Bytes FromStr(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

}  // namespace keva::test
