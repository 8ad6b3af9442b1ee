/*
 * Judges the member names and link targets of a folder's tar, opens the folder that holds a
 * member, and works out sizes and listing lines. Names and targets are judged as text, without a
 * look at the disk. Opening a member's folder does not look for '..' itself, so a name must pass
 * the name check first.
 */
#include "keva/cli/tar_member.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "keva/cli/tar_header.h"
#include "selfextract/membername.h"

namespace keva {
namespace {

/// The components of a '/'-separated path, empty ones included.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1)
    parts.push_back(path.substr(from, slash - from));
  parts.push_back(path.substr(from));
  return parts;
}

std::string Joined(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) path += (i ? "/" : "") + parts[i];
  return path;
}

}  // namespace

std::string UnsafeMemberName(const std::string& name) {
  if (name.empty()) return "an empty name";
  // The name goes on as a bare pointer without its length, so a byte 0 has to be ruled out here,
  // while the length is known.
  if (name.find('\0') != std::string::npos) return "a byte 0 in the name";
  // The self-extractor's rule, applied below an empty folder's name, so
  // that every part of name is checked, its first (the folder's) too.
  std::string below = "/" + name;
  bool folder = name.back() == '/';
  const char* path = selfextract::PathBelow(below.data(), runtime::Text{}, folder);
  if (!path || !*path) return "an empty, '.' or '..' component, or a '\\' or ':'";
  return "";
}

// Walks the target as text from the link's folder. For the link N/a/l, the target ../b/f goes from
// N/a to N, then to N/b, which must be a folder, and ends at f; ../../x is refused, as its second
// '..' would leave N.
bool LinkStaysInside(const std::string& link, const std::string& target,
                     const std::function<bool(const std::string&)>& isFolder) {
  if (target.empty() || target[0] == '/' ||
      target.find_first_of(std::string("\\:\0", 3)) != std::string::npos)
    return false;
  std::vector<std::string> at = Components(link);
  at.pop_back();  // the link's folder: NAME/...
  std::vector<std::string> steps = Components(target);
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    bool last = i + 1 == steps.size();
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (at.size() <= 1) return false;  // above NAME
      at.pop_back();
      continue;
    }
    at.push_back(step);
    // A link in the middle would make a later '..' lead elsewhere than the text says. The last
    // component is not looked up, so a target may name a link or nothing at all; with a '/' after
    // it, it is no longer last and must be a folder.
    if (!last && !isFolder(Joined(at, at.size()))) return false;
  }
  return true;
}

int OpenFolderOfMember(int root, const std::string& member, std::string* leaf) {
  std::string path = member.substr(member.find('/') + 1);
  if (!path.empty() && path.back() == '/') path.pop_back();
  // A copy, so that the loop can close each handle it leaves while root stays open for the caller.
  int fd = dup(root);
  size_t from = 0;
  for (size_t slash; fd >= 0 && (slash = path.find('/', from)) != std::string::npos;
       from = slash + 1) {
    int sub = openat(fd, path.substr(from, slash - from).c_str(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = sub;
  }
  *leaf = path.substr(from);
  return fd;
}

uint64_t TarBytes(uint64_t membersBytes) {
  return membersBytes + 2 * TarBlock;
}

uint64_t MemberBytes(const TarMember& m) {
  return HeaderBlocks(m).size() + (m.size + TarBlock - 1) / TarBlock * TarBlock;
}

std::string ListingLine(const TarMember& m) {
  static const char Rwx[] = "rwxrwxrwx";
  std::string mode(1, m.type == MemberType::Folder ? 'd' : m.type == MemberType::Link ? 'l' : '-');
  // Tests the bits from 0400 down to 1, so 0644 gives rw-r--r--.
  for (int bit = 0; bit < 9; ++bit) mode += m.mode & (0400u >> bit) ? Rwx[bit] : '-';
  char when[32] = "?";
  time_t t = time_t(m.mtime);
  struct tm tm;
  if (localtime_r(&t, &tm)) strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm);
  char head[96];
  snprintf(head, sizeof head, "%s 0/0 %12llu %s ", mode.c_str(), (unsigned long long)m.size, when);
  return head + m.name + (m.type == MemberType::Link ? " -> " + m.target : "");
}

}  // namespace keva
