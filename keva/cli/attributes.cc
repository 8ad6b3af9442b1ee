#include "keva/cli/attributes.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace keva {
namespace {

/// The permission bits a rebuilt file may get: read, write and execute for
/// owner, group and others, nothing that changes who the program runs as.
constexpr mode_t RestorableBits = 0777;

mode_t CurrentUmask() {
  mode_t mask = umask(0);  // the only way to read it; keva runs one thread
  umask(mask);
  return mask;
}

}  // namespace

RecordOptions RecordFor(const struct stat& st, bool write) {
  RecordOptions o;
  o.write = write;
  if (S_ISREG(st.st_mode)) {
    o.mode = uint32_t(st.st_mode & 07777);
    o.mtime = int64_t(st.st_mtime);
  }
  return o;
}

std::string RestoreAttributes(int fd, const format::RecordFields& fields) {
  if (fields.Flags & format::RecordHasMode) {
    mode_t mode = mode_t(fields.Mode) & RestorableBits & ~CurrentUmask();
    if (fchmod(fd, mode) != 0) return std::string("cannot set the mode: ") + std::strerror(errno);
  }
  if (fields.Flags & format::RecordHasTime) {
    // The access time stays as the rebuild left it; the record has none.
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(fields.ModTime), 0}};
    if (futimens(fd, times) != 0)
      return std::string("cannot set the time: ") + std::strerror(errno);
  }
  return "";
}

}  // namespace keva
