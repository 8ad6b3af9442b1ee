#include "keva/cli/stored_sfx.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "keva/cli/names.h"
#include "sfx_targets.h"

#ifndef KEVA_SFX_DIR_FROM_BIN
#define KEVA_SFX_DIR_FROM_BIN "../lib/kevaexe"
#endif

namespace keva {
namespace {

/// Where a target's stored self-extractor lies in a build tree, relative to
/// the programs; the install tree keeps the same names under its data folder.
const char* StoredSfxFile(const std::string& target) {
  for (const SfxTarget& t : SfxTargets)
    if (target == t.name) return t.file;
  return "kevasfx";
}

/// The folder of the running program, from /proc/self/exe (the real file,
/// not a link to it or the name it was started by); empty if unknown.
std::string ProgramDir() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string self(path, size_t(n));
  return self.substr(0, self.find_last_of('/') + 1);
}

/// Reads path whole if it is a regular file; false, with errno, if not.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return errno = EISDIR, false;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->resize(size_t(st.st_size));
  bool ok = fread(bytes->data(), 1, bytes->size(), f) == bytes->size() && getc(f) == EOF;
  if (!ok && !ferror(f)) errno = EIO;  // it changed size while it was read
  fclose(f);
  return ok;
}

}  // namespace

bool LoadStoredSfx(const std::string& target, std::vector<uint8_t>* bytes) {
  std::string dir = ProgramDir();
  if (dir.empty()) {
    fprintf(stderr, "keva: cannot find the keva program's own file (/proc/self/exe): %s\n",
            std::strerror(errno));
    return false;
  }
  const std::string file = StoredSfxFile(target);
  const std::string places[] = {dir + file, dir + KEVA_SFX_DIR_FROM_BIN "/" + file};
  std::string looked;
  for (const std::string& place : places) {
    if (ReadWhole(place, bytes)) return true;
    looked += "\n  " + Printable(place) + ": " + std::strerror(errno);
  }
  fprintf(stderr, "keva: no stored self-extractor for %s; looked for%s\n", target.c_str(),
          looked.c_str());
  return false;
}

}  // namespace keva
