// Reading the tar of a folder's KEVA file, with every rule of the format
// checked (docs/format.md, section 10): ustar headers whose checksums hold,
// the folder NAME/ first, every member's name within it and its folder
// before it as a folder member, no name twice, only files, folders and
// symbolic links (pax headers applied), links that stay inside the folder,
// and zeros after the two zero blocks. Anything else is damage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "keva/cli/tar_member.h"

namespace keva {

/// What the reader hands on: each member before its data, then a file's
/// data in pieces. Each returns empty, or why the reading stops.
struct TarVisitor {
  std::function<std::string(const TarMember&)> member;
  std::function<std::string(const uint8_t*, size_t)> data;
};

/// Reads the tar of the folder name from in, from where it stands to its
/// end, handing every member to visit. Empty, or why it stops: damage (the
/// text starts with "damaged"), a read error, or what visit said.
std::string ReadTar(FILE* in, const std::string& name, const TarVisitor& visit);

}  // namespace keva
