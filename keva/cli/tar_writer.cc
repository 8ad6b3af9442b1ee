/*
 * Stores a folder in two passes: planning walks the tree and records each member with its size,
 * then writing builds the headers from that record and copies the file data. The plan's open root
 * ties the two together, as files are opened again beneath it by member name. Since sizes are
 * fixed in the plan, a file whose length has changed stops the writing. The plan must be closed at
 * the end, also after a failure.
 */
#include "keva/cli/tar_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "keva/cli/names.h"
#include "keva/cli/tar_header.h"

namespace keva {
namespace {

std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

/// The entries of the open folder fd, without "." and "..", in byte order.
bool SortedEntries(int fd, std::vector<std::string>* names) {
  // closedir closes the handle that the stream was made from, so it gets a copy and fd stays open
  // for the lookups of the entries.
  int copy = dup(fd);
  DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
  if (!dir) {
    if (copy >= 0) close(copy);
    return false;
  }
  // readdir returns null both at the end and on an error, and only errno tells them apart; it is
  // kept across closedir for the caller's message.
  errno = 0;
  while (const dirent* e = readdir(dir))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names->push_back(e->d_name);
  int err = errno;
  closedir(dir);
  std::sort(names->begin(), names->end());
  errno = err;
  return err == 0;
}

struct Walk {
  FolderPlan* plan;
  std::set<std::string> folders;  ///< the folder members' names, without the '/'
};

std::string WalkFolder(Walk& w, int fd, const std::string& prefix);

/// Adds the entry name of the folder fd, whose members are named prefix + name.
std::string AddEntry(Walk& w, int fd, const std::string& prefix, const std::string& name) {
  std::string member = prefix + name;
  struct stat st;
  if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Errno(Printable(member));
  TarMember m;
  m.name = member;
  m.mode = uint32_t(st.st_mode & 07777);
  m.mtime = int64_t(st.st_mtime);
  if (S_ISREG(st.st_mode)) {
    m.size = uint64_t(st.st_size);
  } else if (S_ISLNK(st.st_mode)) {
    m.type = MemberType::Link;
    // readlinkat cuts a long target silently, so a full buffer is taken as cut. A target of 5
    // bytes gets a buffer of 7, and a result of 7 is refused.
    std::vector<char> target(size_t(st.st_size) + 2);
    ssize_t n = readlinkat(fd, name.c_str(), target.data(), target.size());
    if (n < 0 || size_t(n) >= target.size()) return Errno(Printable(member));
    m.target.assign(target.data(), size_t(n));
  } else if (S_ISDIR(st.st_mode)) {
    m.type = MemberType::Folder;
    m.name += '/';
  } else {
    w.plan->warnings.push_back(Printable(member) + ": a device, FIFO or socket; left out");
    return "";
  }
  std::string unsafe = UnsafeMemberName(m.name);
  if (!unsafe.empty())
    return Printable(member) + ": a self-extractor would refuse the name (" + unsafe + ")";
  // Added before the folder is entered, so that it stands ahead of what it holds, as the reader
  // demands.
  w.plan->members.push_back(m);
  if (m.type != MemberType::Folder) return "";
  w.folders.insert(member);
  // O_NOFOLLOW makes this fail if a link has taken the folder's place since fstatat.
  int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return Errno(Printable(member));
  std::string why = WalkFolder(w, sub, m.name);
  close(sub);
  return why;
}

std::string WalkFolder(Walk& w, int fd, const std::string& prefix) {
  std::vector<std::string> names;
  if (!SortedEntries(fd, &names)) return Errno(Printable(prefix));
  for (const std::string& name : names) {
    std::string why = AddEntry(w, fd, prefix, name);
    if (!why.empty()) return why;
  }
  return "";
}

/// Leaves out the links that lead outside the folder, or through another link.
void DropOutsideLinks(Walk& w) {
  // Needs the finished walk: a link may pass through a folder whose name sorts after its own.
  auto isFolder = [&](const std::string& n) { return w.folders.count(n) > 0; };
  std::vector<TarMember>& ms = w.plan->members;
  auto outside = [&](const TarMember& m) {
    bool out = m.type == MemberType::Link && !LinkStaysInside(m.name, m.target, isFolder);
    if (out)
      w.plan->warnings.push_back(Printable(m.name) + ": a symbolic link to '" +
                                 Printable(m.target) + "', outside the folder; left out");
    return out;
  };
  // remove_if keeps the order of the rest and asks once about each member, so a dropped link gives
  // one warning.
  ms.erase(std::remove_if(ms.begin(), ms.end(), outside), ms.end());
}

/// Opens the file of member name (NAME/...) beneath root, entering every
/// folder without following a link.
int OpenMember(int root, const std::string& name) {
  std::string leaf;
  int folder = OpenFolderOfMember(root, name, &leaf);
  if (folder < 0) return -1;
  int file = openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  close(folder);
  return file;
}

/// Copies the member's size bytes, then the padding to the block.
std::string CopyFile(const FolderPlan& plan, const TarMember& m, FILE* out) {
  int fd = OpenMember(plan.root, m.name);
  if (fd < 0) return Errno(Printable(m.name));
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Printable(m.name) + ": changed while the folder was read";
  }
  std::vector<char> buf(1 << 16);
  uint64_t left = m.size;
  std::string why;
  while (left > 0 && why.empty()) {
    ssize_t n = read(fd, buf.data(), size_t(std::min<uint64_t>(left, buf.size())));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      why = Errno(Printable(m.name));
    else if (n == 0)
      why = Printable(m.name) + ": shrank while it was read";
    else if (fwrite(buf.data(), 1, size_t(n), out) != size_t(n))
      why = Errno("temporary file");
    else
      left -= uint64_t(n);
  }
  char extra;
  // The header already written gives m.size, so the data must end there; one more byte that can be
  // read shows that the file grew.
  if (why.empty() && read(fd, &extra, 1) == 1) why = Printable(m.name) + ": grew while it was read";
  close(fd);
  // 1000 bytes get 24 of padding; the outer remainder turns 512 into 0 for a size that is a whole
  // number of blocks.
  size_t pad = size_t((TarBlock - m.size % TarBlock) % TarBlock);
  static const char Zeros[TarBlock] = {};
  if (why.empty() && fwrite(Zeros, 1, pad, out) != pad) why = Errno("temporary file");
  return why;
}

}  // namespace

// A failure can leave root open, so EndPlan must follow in that case too. The path itself may be a
// link, as only what lies beneath it is opened with O_NOFOLLOW.
std::string PlanFolder(const std::string& path, const std::string& name, FolderPlan* plan) {
  plan->root = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (plan->root < 0) return Errno(Printable(path));
  struct stat st;
  if (fstat(plan->root, &st) != 0) return Errno(Printable(path));
  TarMember top;
  top.name = name + "/";
  top.type = MemberType::Folder;
  top.mode = uint32_t(st.st_mode & 07777);
  top.mtime = int64_t(st.st_mtime);
  plan->members.push_back(top);
  Walk w{plan, {name}};
  std::string why = WalkFolder(w, plan->root, top.name);
  if (!why.empty()) return why;
  // Comes before the sizes are added up, as tarBytes must not count the links left out.
  DropOutsideLinks(w);
  uint64_t bytes = 0;
  for (const TarMember& m : plan->members) bytes += MemberBytes(m);
  plan->tarBytes = TarBytes(bytes);
  return "";
}

std::string WriteTar(const FolderPlan& plan, FILE* out) {
  uint64_t written = 0;
  for (const TarMember& m : plan.members) {
    std::vector<uint8_t> head = HeaderBlocks(m);
    if (fwrite(head.data(), 1, head.size(), out) != head.size()) return Errno("temporary file");
    if (m.type == MemberType::File) {
      std::string why = CopyFile(plan, m, out);
      if (!why.empty()) return why;
    }
    written += MemberBytes(m);
  }
  // What remains of the planned size is the two zero blocks, 1024 bytes. This holds only while the
  // members are as PlanFolder left them.
  std::vector<uint8_t> end(size_t(plan.tarBytes - written), 0);
  if (fwrite(end.data(), 1, end.size(), out) != end.size() || fflush(out) != 0)
    return Errno("temporary file");
  return "";
}

void EndPlan(FolderPlan* plan) {
  if (plan->root >= 0) close(plan->root);
  // With -1 a second call does nothing.
  plan->root = -1;
}

}  // namespace keva
