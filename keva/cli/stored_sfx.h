// The stored self-extractors that --sfx puts at the head of a self-extracting
// file: the same bytes that kevaexe carries behind itself, found beside the
// keva program (a build tree: out/kevasfx beside out/keva) or in the install
// tree relative to it (bin/keva and lib/kevaexe/kevasfx).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keva {

/// Reads the stored self-extractor of target (linux, windows or dos) whole;
/// false after printing every place it looked.
bool LoadStoredSfx(const std::string& target, std::vector<uint8_t>* bytes);

}  // namespace keva
