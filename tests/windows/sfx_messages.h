// The Windows self-extractor's messages, as the tests under Wine look for
// them on the screen and on standard error.
#pragma once

#include <string>

#include "tests/kevastream.h"

namespace wine {

inline const std::string Banner = "Keva Self-extracting file ! for the Windows console";
inline const std::string Prompt = "Press any key to start extraction.. ESC to abort";
inline const std::string Incomplete =
    "Error: The keva data ends too early, the file is incomplete !";
inline const std::string Damaged = "Error: The keva data is damaged, the file is incomplete !";
inline const std::string Unsafe = "Error: Unsafe file name in the keva file, nothing extracted: ";
inline const std::string LinkFolder =
    "Error: A folder in the file name is a symbolic link, nothing extracted: ";

/// The bytes of S.
inline kevatest::Bytes B(const std::string& S) {
  return kevatest::Bytes(S.begin(), S.end());
}

}  // namespace wine
