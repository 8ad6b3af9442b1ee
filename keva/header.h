// The KEVA file header: signature, original size, recorded name, MinLen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keva/byte_stream.h"

namespace keva {

struct Header {
  uint32_t origSize = 0;  ///< bytes of the original file
  std::string name;       ///< recorded name, at most 255 bytes
  uint8_t minLen = 2;     ///< a reference copies MinLen + MatchLen + 1 bytes
};

enum class HeaderStatus { Ok, BadSignature, Truncated };

/// The 9 + name length bytes of the header; the name must be at most 255 bytes.
std::vector<uint8_t> EncodeHeader(const Header& h);

/// Reads a header; the signature is tested byte by byte, so a wrong first byte
/// stops after one byte. Truncated when the data ends inside the header.
HeaderStatus ReadHeader(ByteReader& in, Header* h);

}  // namespace keva
