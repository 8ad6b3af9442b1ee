#include "keva/cli/tar_header.h"

#include <cstdio>
#include <cstring>

namespace keva {
namespace {

// Where ustar keeps each field in a header block, and how long it is.
constexpr size_t NameField = 0, NameFieldLen = 100;
constexpr size_t ModeField = 100, Uid = 108, Gid = 116, IdLen = 8;
constexpr size_t SizeField = 124, Mtime = 136, NumberLen = 12;
constexpr size_t ChecksumField = 148, ChecksumLen = 8;
constexpr size_t Typeflag = 156;
constexpr size_t Linkname = 157, LinknameLen = 100;
constexpr size_t MagicField = 257;  ///< "ustar\0" and the version "00"
constexpr size_t DevMajor = 329, DevMinor = 337;
constexpr size_t PrefixField = 345, PrefixLen = 155;
constexpr char MagicVersion[8] = {'u', 's', 't', 'a', 'r', '\0', '0', '0'};
/// The largest number of an octal field of 12 bytes: 11 digits and a NUL.
constexpr uint64_t OctalMax = 077777777777ull;

using Block = std::vector<uint8_t>;

/// value in octal, right-aligned with zeros, in a field of len bytes ending in NUL.
void PutOctal(uint8_t* field, size_t len, uint64_t value) {
  snprintf(reinterpret_cast<char*>(field), len, "%0*llo", int(len - 1), (unsigned long long)value);
}

void PutText(uint8_t* field, size_t len, const std::string& text) {
  memcpy(field, text.data(), std::min(len, text.size()));
}

/// Where name splits into ustar's prefix and name fields: the '/' between
/// them, or npos when no split fits.
size_t UstarSplit(const std::string& name) {
  if (name.size() <= NameFieldLen) return std::string::npos;
  size_t from = std::min(PrefixLen, name.size() - 2);
  for (size_t slash = name.rfind('/', from); slash != std::string::npos && slash > 0;
       slash = name.rfind('/', slash - 1))
    if (name.size() - slash - 1 <= NameFieldLen) return slash;
  return std::string::npos;
}

bool NameFits(const std::string& name) {
  return name.size() <= NameFieldLen || UstarSplit(name) != std::string::npos;
}

/// One pax record, "LEN key=value\n", LEN counting the whole record.
std::string PaxRecord(const std::string& key, const std::string& value) {
  std::string body = " " + key + "=" + value + "\n";
  size_t len = body.size() + 1;
  while (std::to_string(len).size() + body.size() != len) ++len;
  return std::to_string(len) + body;
}

void Checksum(uint8_t* block) {
  memset(block + ChecksumField, ' ', ChecksumLen);
  unsigned sum = 0;
  for (size_t i = 0; i < TarBlock; ++i) sum += block[i];
  snprintf(reinterpret_cast<char*>(block + ChecksumField), 7, "%06o", sum);  // then NUL and blank
}

/// A ustar header block; name and linkname are cut to their fields, which
/// a pax header before it then overrides.
Block UstarBlock(const std::string& name, char typeflag, uint32_t mode, uint64_t size,
                 uint64_t mtime, const std::string& target) {
  Block b(TarBlock, 0);
  size_t split = UstarSplit(name);
  if (split == std::string::npos) {
    PutText(&b[NameField], NameFieldLen, name);
  } else {
    PutText(&b[PrefixField], PrefixLen, name.substr(0, split));
    PutText(&b[NameField], NameFieldLen, name.substr(split + 1));
  }
  PutOctal(&b[ModeField], IdLen, mode & 0777);  // never set-user-ID, set-group-ID or sticky
  PutOctal(&b[Uid], IdLen, 0);
  PutOctal(&b[Gid], IdLen, 0);
  PutOctal(&b[SizeField], NumberLen, size);
  PutOctal(&b[Mtime], NumberLen, mtime);
  b[Typeflag] = uint8_t(typeflag);
  PutText(&b[Linkname], LinknameLen, target);
  memcpy(&b[MagicField], MagicVersion, sizeof MagicVersion);
  PutOctal(&b[DevMajor], IdLen, 0);
  PutOctal(&b[DevMinor], IdLen, 0);
  Checksum(b.data());
  return b;
}

/// The octal number of a field: leading blanks, digits, then NUL or blank
/// or the field's end; false for anything else.
bool ReadOctal(const uint8_t* field, size_t len, uint64_t* value) {
  size_t i = 0;
  while (i < len && field[i] == ' ') ++i;
  uint64_t v = 0;
  size_t digits = 0;
  for (; i < len && field[i] >= '0' && field[i] <= '7'; ++i, ++digits)
    v = v << 3 | (field[i] - '0');
  for (; i < len; ++i)
    if (field[i] != 0 && field[i] != ' ') return false;
  *value = v;
  return digits > 0;
}

std::string FieldText(const uint8_t* field, size_t len) {
  const void* end = memchr(field, 0, len);
  return std::string(reinterpret_cast<const char*>(field),
                     end ? static_cast<const uint8_t*>(end) - field : len);
}

}  // namespace

std::vector<uint8_t> HeaderBlocks(const TarMember& m) {
  std::string pax;
  if (!NameFits(m.name)) pax += PaxRecord("path", m.name);
  if (m.target.size() > LinknameLen) pax += PaxRecord("linkpath", m.target);
  bool timeFits = m.mtime >= 0 && uint64_t(m.mtime) <= OctalMax;
  if (!timeFits) pax += PaxRecord("mtime", std::to_string(m.mtime));
  if (m.size > OctalMax) pax += PaxRecord("size", std::to_string(m.size));
  uint64_t mtime = timeFits ? uint64_t(m.mtime) : 0;
  Block out;
  if (!pax.empty()) {
    // The pax header's own name: within the folder, as every member's is.
    std::string folder = m.name.substr(0, m.name.find('/'));
    out = UstarBlock(folder + "/PaxHeader", 'x', 0644, pax.size(), mtime, "");
    out.insert(out.end(), pax.begin(), pax.end());
    out.resize((out.size() + TarBlock - 1) / TarBlock * TarBlock, 0);
  }
  Block h =
      UstarBlock(m.name, char(m.type), m.mode, m.size > OctalMax ? 0 : m.size, mtime, m.target);
  out.insert(out.end(), h.begin(), h.end());
  return out;
}

BlockStatus ReadHeaderBlock(const uint8_t block[TarBlock], HeaderBlock* h, std::string* why) {
  bool zero = true;
  for (size_t i = 0; i < TarBlock && zero; ++i) zero = block[i] == 0;
  if (zero) return BlockStatus::Zero;
  if (memcmp(block + MagicField, MagicVersion, sizeof MagicVersion) != 0)
    return *why = "a header without the ustar magic", BlockStatus::Bad;
  uint64_t stored = 0, mode = 0, size = 0, mtime = 0;
  unsigned sum = 8 * ' ';
  for (size_t i = 0; i < TarBlock; ++i)
    if (i < ChecksumField || i >= ChecksumField + ChecksumLen) sum += block[i];
  if (!ReadOctal(block + ChecksumField, ChecksumLen, &stored) || stored != sum)
    return *why = "a header whose checksum does not hold", BlockStatus::Bad;
  if (!ReadOctal(block + ModeField, IdLen, &mode) ||
      !ReadOctal(block + SizeField, NumberLen, &size) ||
      !ReadOctal(block + Mtime, NumberLen, &mtime))
    return *why = "a header with a malformed number", BlockStatus::Bad;
  std::string prefix = FieldText(block + PrefixField, PrefixLen);
  std::string name = FieldText(block + NameField, NameFieldLen);
  h->name = prefix.empty() ? name : prefix + "/" + name;
  h->target = FieldText(block + Linkname, LinknameLen);
  h->typeflag = char(block[Typeflag]);
  h->mode = uint32_t(mode);
  h->size = size;
  h->mtime = int64_t(mtime);
  return BlockStatus::Header;
}

bool ApplyPax(const std::string& records, HeaderBlock* h) {
  for (size_t at = 0; at < records.size();) {
    size_t space = records.find(' ', at);
    if (space == std::string::npos || space == at || space - at > 12) return false;
    uint64_t len = 0;
    for (size_t i = at; i < space; ++i) {
      if (records[i] < '0' || records[i] > '9') return false;
      len = len * 10 + uint64_t(records[i] - '0');
    }
    if (len <= space - at + 2 || at + len > records.size() || records[at + len - 1] != '\n')
      return false;
    std::string record = records.substr(space + 1, at + len - space - 2);
    size_t eq = record.find('=');
    if (eq == std::string::npos) return false;
    std::string key = record.substr(0, eq), value = record.substr(eq + 1);
    if (key == "path") h->name = value;
    if (key == "linkpath") h->target = value;
    if (key == "size" || key == "mtime") {
      // An integer, and for the time perhaps a fraction, which is dropped.
      size_t digits = value.find_first_not_of("0123456789", value[0] == '-' ? 1 : 0);
      std::string whole = value.substr(0, digits);
      bool fraction = digits != std::string::npos && value[digits] == '.' && key == "mtime";
      if (whole.empty() || whole == "-" || whole.size() > 18 ||
          (digits != std::string::npos && !fraction) || (key == "size" && value[0] == '-'))
        return false;
      if (key == "size") h->size = std::stoull(whole);
      if (key == "mtime") h->mtime = std::stoll(whole);
    }
    at += len;
  }
  return true;
}

}  // namespace keva
