// The tar's headers, block by block: the ustar header of a member, and the
// pax extended header ('x') written before it where a name longer than
// ustar's name and prefix fields allow, a target longer than 100 bytes or a
// time outside ustar's octal field needs one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keva/cli/tar_member.h"

namespace keva {

/// The blocks that come before m's data: a pax header where m needs one,
/// then m's ustar header. Owner and group are written as 0 and no names.
std::vector<uint8_t> HeaderBlocks(const TarMember& m);

/// What one 512-byte header block holds.
struct HeaderBlock {
  char typeflag = 0;
  std::string name;    ///< prefix and name joined
  std::string target;  ///< linkname
  uint32_t mode = 0;   ///< as written
  uint64_t size = 0;
  int64_t mtime = 0;
};

enum class BlockStatus { Header, Zero, Bad };

/// Reads a header block: Zero for a block of zeros, Bad (with why) for a
/// wrong magic, checksum or number field.
BlockStatus ReadHeaderBlock(const uint8_t block[TarBlock], HeaderBlock* h, std::string* why);

/// Applies the records of a pax extended header (path, linkpath, size,
/// mtime; every other keyword is skipped) to h, the header that follows it;
/// false when a record is malformed.
bool ApplyPax(const std::string& records, HeaderBlock* h);

}  // namespace keva
