#include "keva/header.h"

#include "format/header.h"

namespace keva {

std::vector<uint8_t> EncodeHeader(const Header& h) {
  std::vector<uint8_t> out(format::Signature, format::Signature + 3);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(h.origSize >> shift));
  out.push_back(uint8_t(h.name.size()));
  out.insert(out.end(), h.name.begin(), h.name.end());
  out.push_back(h.minLen);
  return out;
}

HeaderStatus ReadHeader(ByteReader& in, Header* h) {
  uint8_t b = 0;
  for (uint8_t want : format::Signature) {
    // Data that ends inside the signature fails it, as in the self-extractor.
    if (!NextByte(in, &b) || b != want) return HeaderStatus::BadSignature;
  }
  h->origSize = 0;
  for (int i = 0; i < 4; ++i) {
    if (!NextByte(in, &b)) return HeaderStatus::Truncated;
    h->origSize = (h->origSize << 8) | b;
  }
  uint8_t nameLen = 0;
  if (!NextByte(in, &nameLen)) return HeaderStatus::Truncated;
  h->name.clear();
  for (int i = 0; i < nameLen; ++i) {
    if (!NextByte(in, &b)) return HeaderStatus::Truncated;
    h->name.push_back(char(b));
  }
  if (!NextByte(in, &h->minLen)) return HeaderStatus::Truncated;
  return HeaderStatus::Ok;
}

}  // namespace keva
