/*
 * Reads a tar in one forward pass: each header block becomes a member, which is checked against
 * those before it, handed to the visitor and followed by its data. The names and folders seen are
 * kept to the end, since later members depend on them and links can be judged only when every
 * folder is known. The visitor has been given the links by then, so a caller should count nothing
 * as accepted until the whole read returns empty.
 */
#include "keva/cli/tar_reader.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "keva/cli/names.h"
#include "keva/cli/tar_header.h"

namespace keva {
namespace {

/// The largest pax extended header read: far more than names need.
constexpr uint64_t MaxPaxBytes = 1 << 20;

struct Reading {
  FILE* in;
  const std::string& name;
  const TarVisitor& visit;
  std::set<std::string> names;    ///< every member's name, without a folder's '/'
  std::set<std::string> folders;  ///< the folder members' names, without the '/'
  std::vector<TarMember> links;   ///< checked once every folder is known
};

std::string Damaged(const std::string& what) {
  return "damaged: the tar holds " + what;
}

/// Reads n bytes, false at the end or on an error (errno then set).
bool ReadExactly(FILE* in, void* p, size_t n) {
  return fread(p, 1, n, in) == n;
}

std::string ReadFailure(FILE* in) {
  // A short read without a stream error is the end of the input, so it counts as damage and not as
  // a failed read.
  return ferror(in) ? std::string("read error: ") + std::strerror(errno)
                    : Damaged("a member cut short");
}

/// Hands the data of m to the visitor (or skips it), with its padding.
std::string TakeData(Reading& r, uint64_t size, bool handOn) {
  std::vector<uint8_t> buf(1 << 16);
  // Counts the padding, which is read but never handed on. For 70000 bytes left is 70144: the
  // first round reads 65536 and hands on all of them, the second reads 4608 and hands on 4464.
  uint64_t left = (size + TarBlock - 1) / TarBlock * TarBlock;
  while (left > 0) {
    size_t n = size_t(std::min<uint64_t>(left, buf.size()));
    if (!ReadExactly(r.in, buf.data(), n)) return ReadFailure(r.in);
    uint64_t used = std::min<uint64_t>(size, n);
    if (handOn && used > 0) {
      std::string why = r.visit.data(buf.data(), size_t(used));
      if (!why.empty()) return why;
    }
    size -= used;
    left -= n;
  }
  return "";
}

/// Checks a member against the order and name rules, and notes it.
std::string Admit(Reading& r, const TarMember& m) {
  std::string unsafe = UnsafeMemberName(m.name);
  if (!unsafe.empty()) return Damaged("a member name with " + unsafe);
  bool folder = m.type == MemberType::Folder;
  if (folder != (m.name.back() == '/'))
    return Damaged("a folder name without '/', or a file's with one");
  std::string path = folder ? m.name.substr(0, m.name.size() - 1) : m.name;
  size_t slash = path.rfind('/');
  // Only the first member can do without a parent: it must be the folder itself, and a later name
  // without a '/' inside it is refused below.
  if (r.names.empty()) {
    if (m.name != r.name + "/" || !folder)
      return Damaged("a first member that is not " + Printable(r.name) + "/");
  } else if (slash == std::string::npos || !r.folders.count(path.substr(0, slash))) {
    return Damaged("'" + Printable(m.name) + "', whose folder is no folder member before it");
  }
  // The path has lost its '/', so a file N/a and a folder N/a/ count as the same name.
  if (!r.names.insert(path).second) return Damaged("the name '" + Printable(path) + "' twice");
  if (folder) r.folders.insert(path);
  if (m.type == MemberType::Link) r.links.push_back(m);
  if (m.type != MemberType::File && m.size != 0) return Damaged("a folder or link with data");
  return "";
}

/// After the first zero block: the second, then nothing but zeros.
std::string CheckEnd(Reading& r) {
  uint8_t block[TarBlock];
  bool second = ReadExactly(r.in, block, TarBlock);
  for (size_t i = 0; second && i < TarBlock; ++i)
    if (block[i] != 0) return Damaged("a member after an end block");
  if (!second) return ReadFailure(r.in);
  // Zeros of any length pass, so a tar padded to a whole record is read as well.
  for (size_t n; (n = fread(block, 1, TarBlock, r.in)) > 0;)
    for (size_t i = 0; i < n; ++i)
      if (block[i] != 0) return Damaged("bytes after its end");
  if (ferror(r.in)) return ReadFailure(r.in);
  auto isFolder = [&](const std::string& n) { return r.folders.count(n) > 0; };
  for (const TarMember& l : r.links)
    if (!LinkStaysInside(l.name, l.target, isFolder))
      return Damaged("a symbolic link '" + Printable(l.name) + "' that leads outside the folder");
  return "";
}

}  // namespace

std::string ReadTar(FILE* in, const std::string& name, const TarVisitor& visit) {
  Reading r{in, name, visit, {}, {}, {}};
  std::string pax;
  bool havePax = false;
  for (;;) {
    uint8_t block[TarBlock];
    if (!ReadExactly(in, block, TarBlock)) return ReadFailure(in);
    HeaderBlock h;
    std::string why;
    BlockStatus s = ReadHeaderBlock(block, &h, &why);
    if (s == BlockStatus::Bad) return Damaged(why);
    if (s == BlockStatus::Zero) return havePax ? Damaged("a pax header at its end") : CheckEnd(r);
    if (h.typeflag == 'x' || h.typeflag == 'g') {
      // Checked before the buffer is allocated, as the size comes from the input.
      if (h.size > MaxPaxBytes) return Damaged("a pax header too long");
      std::string records(size_t((h.size + TarBlock - 1) / TarBlock * TarBlock), '\0');
      if (!ReadExactly(in, records.data(), records.size())) return ReadFailure(in);
      // The padding had to be read to reach the next block, but is no part of the records.
      records.resize(size_t(h.size));
      if (h.typeflag == 'x') pax += records, havePax = true;  // 'g' applies to none of ours
      continue;
    }
    // Done before the member is built, so that the name checks and the length of the data go by
    // the pax values.
    if (havePax && !ApplyPax(pax, &h)) return Damaged("a malformed pax header");
    pax.clear();
    havePax = false;
    if (h.typeflag != '0' && h.typeflag != '\0' && h.typeflag != '5' && h.typeflag != '2')
      return Damaged("a member of a kind other than file, folder and link");
    TarMember m;
    m.name = h.name;
    m.type = h.typeflag == '5'   ? MemberType::Folder
             : h.typeflag == '2' ? MemberType::Link
                                 : MemberType::File;
    m.mode = h.mode & 0777;
    m.mtime = h.mtime;
    m.size = h.size;
    m.target = m.type == MemberType::Link ? h.target : "";
    // Admit comes first, so the visitor sees no member that it refused. It also lets links and
    // folders through only with size 0, so TakeData reads nothing for them.
    if (!(why = Admit(r, m)).empty() || !(why = visit.member(m)).empty()) return why;
    if (!(why = TakeData(r, m.size, m.type == MemberType::File)).empty()) return why;
  }
}

}  // namespace keva
