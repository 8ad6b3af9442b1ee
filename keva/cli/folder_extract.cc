#include "keva/cli/folder_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "keva/cli/names.h"
#include "keva/cli/tar_reader.h"

namespace keva {
namespace {

/// The folder under way: its parent's handle and its temporary name, which
/// a signal handler reads.
std::atomic<int> gParent{-1};
char gTemporary[16];

/// A folder's entry as the getdents64 system call gives it.
struct DirEntry64 {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

/// Removes name in the folder parent, and all it holds, by system calls
/// alone, so that a signal handler may call it.
void RemoveTree(int parent, const char* name) {
  if (unlinkat(parent, name, 0) == 0) return;
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  fchmod(fd, 0700);  // a folder already given a mode without write
  for (bool removed = true; removed;) {
    removed = false;
    char buf[512];
    for (long n; (n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0;) {
      for (long at = 0; at < n;) {
        const DirEntry64* e = reinterpret_cast<const DirEntry64*>(buf + at);
        at += e->reclen;
        if (strcmp(e->name, ".") == 0 || strcmp(e->name, "..") == 0) continue;
        RemoveTree(fd, e->name);
        removed = true;
      }
    }
    lseek(fd, 0, SEEK_SET);  // entries removed while the folder is read may hide others
  }
  close(fd);
  unlinkat(parent, name, AT_REMOVEDIR);
}

std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

/// The making of one folder.
struct Making {
  int root = -1;  ///< the new folder, under its temporary name
  mode_t umask = 0;
  std::vector<TarMember> folders;  ///< every folder but NAME, in the tar's order
  std::vector<TarMember> links;
  TarMember top;  ///< NAME itself
  int file = -1;  ///< the file being written
  TarMember fileMember;
};

/// The mode and time of the open fd, as member m has them.
std::string GiveAttributes(int fd, const TarMember& m, mode_t mask) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(m.mtime), 0}};
  if (fchmod(fd, mode_t(m.mode & 0777) & ~mask) != 0 || futimens(fd, times) != 0)
    return Errno(Printable(m.name));
  return "";
}

std::string FinishFile(Making& mk) {
  if (mk.file < 0) return "";
  std::string why = GiveAttributes(mk.file, mk.fileMember, mk.umask);
  if (close(mk.file) != 0 && why.empty()) why = Errno(Printable(mk.fileMember.name));
  mk.file = -1;
  return why;
}

std::string TakeMember(Making& mk, const TarMember& m) {
  std::string why = FinishFile(mk);
  if (!why.empty()) return why;
  if (mk.folders.empty() && mk.top.name.empty()) return mk.top = m, "";
  if (m.type == MemberType::Link) return mk.links.push_back(m), "";
  std::string leaf;
  int at = OpenFolderOfMember(mk.root, m.name, &leaf);
  if (at < 0) return Errno(Printable(m.name));
  if (m.type == MemberType::Folder) {
    if (mkdirat(at, leaf.c_str(), 0700) != 0) why = Errno(Printable(m.name));
    mk.folders.push_back(m);
  } else {
    mk.file = openat(at, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    mk.fileMember = m;
    if (mk.file < 0) why = Errno(Printable(m.name));
  }
  close(at);
  return why;
}

std::string TakeData(Making& mk, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t k = write(mk.file, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return Errno(Printable(mk.fileMember.name));
    p += k;
    n -= size_t(k);
  }
  return "";
}

/// After the whole tar: the links, then the folders' modes and times, deepest first.
std::string Complete(Making& mk) {
  std::string why = FinishFile(mk);
  for (const TarMember& l : mk.links) {
    if (!why.empty()) break;
    std::string leaf;
    int at = OpenFolderOfMember(mk.root, l.name, &leaf);
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(l.mtime), 0}};
    if (at < 0 || symlinkat(l.target.c_str(), at, leaf.c_str()) != 0 ||
        utimensat(at, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
      why = Errno(Printable(l.name));
    if (at >= 0) close(at);
  }
  // A folder comes before what it holds, so the reverse order is deepest first.
  for (auto f = mk.folders.rbegin(); f != mk.folders.rend() && why.empty(); ++f) {
    std::string leaf;
    int at = OpenFolderOfMember(mk.root, f->name, &leaf);
    int fd =
        at < 0 ? -1 : openat(at, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    why = fd < 0 ? Errno(Printable(f->name)) : GiveAttributes(fd, *f, mk.umask);
    if (fd >= 0) close(fd);
    if (at >= 0) close(at);
  }
  return why.empty() ? GiveAttributes(mk.root, mk.top, mk.umask) : why;
}

/// Puts the new folder in leaf's place: beside nothing, or exchanged with
/// what stands there (force), which then goes.
std::string TakeName(int parent, const std::string& leaf, const std::string& dest, bool force) {
  if (syscall(SYS_renameat2, parent, gTemporary, parent, leaf.c_str(), RENAME_NOREPLACE) == 0)
    return "";
  if (errno != EEXIST) return Errno(Printable(dest));
  if (!force) return Printable(dest) + ": already exists; use -f to replace it";
  if (syscall(SYS_renameat2, parent, gTemporary, parent, leaf.c_str(), RENAME_EXCHANGE) != 0)
    return Errno(Printable(dest));
  return "";  // what stood there now has the temporary name, and goes with it
}

}  // namespace

std::string ExtractFolder(FILE* in, const std::string& name, const std::string& dest, bool force) {
  std::string trimmed = dest;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  size_t slash = trimmed.rfind('/');
  std::string folder = slash == std::string::npos ? "."
                       : slash == 0               ? "/"
                                                  : trimmed.substr(0, slash);
  std::string leaf = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == ".." || leaf == "/")
    return Printable(dest) + ": not a name a folder can be made under";
  int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return Errno(Printable(folder));
  struct stat st;
  if (!force && fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    close(parent);
    return Printable(dest) + ": already exists; use -f to replace it";
  }
  std::random_device random;
  snprintf(gTemporary, sizeof gTemporary, ".keva%08x", unsigned(random()));
  if (mkdirat(parent, gTemporary, 0700) != 0) {
    std::string why = Errno(Printable(folder));
    close(parent);
    return why;
  }
  gParent = parent;
  Making mk;
  mk.umask = CurrentUmask();
  mk.root = openat(parent, gTemporary, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::string why = mk.root < 0 ? Errno(Printable(dest)) : "";
  if (why.empty())
    why = ReadTar(in, name,
                  {[&](const TarMember& m) { return TakeMember(mk, m); },
                   [&](const uint8_t* p, size_t n) { return TakeData(mk, p, n); }});
  if (why.empty()) why = Complete(mk);
  if (mk.file >= 0) close(mk.file);
  if (mk.root >= 0) close(mk.root);
  if (why.empty()) why = TakeName(parent, leaf, dest, force);
  gParent = -1;
  RemoveTree(parent, gTemporary);  // a failed folder, or the one it replaced
  close(parent);
  return why;
}

void DiscardFolderUnderWay() {
  int parent = gParent.exchange(-1);
  if (parent >= 0) RemoveTree(parent, gTemporary);
}

}  // namespace keva
