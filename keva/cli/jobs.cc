#include "keva/cli/jobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "format/header.h"
#include "keva/byte_stream.h"
#include "keva/cli/attributes.h"
#include "keva/cli/folder_extract.h"
#include "keva/cli/interrupt.h"
#include "keva/cli/names.h"
#include "keva/cli/progress.h"
#include "keva/cli/sfx_decode.h"
#include "keva/cli/tar_reader.h"
#include "keva/cli/tar_writer.h"
#include "keva/compress.h"
#include "keva/decode.h"
#include "keva/header.h"
#include "keva/record.h"
#include "runtime/linux/replace.h"

namespace keva {
namespace {

/// "-" names standard input.
bool IsStdin(const std::string& path) {
  return path == "-";
}

/// A file as messages name it.
std::string Shown(const std::string& file) {
  return IsStdin(file) ? "(stdin)" : Printable(file);
}

bool Fail(const std::string& file, const std::string& reason) {
  fprintf(stderr, "keva: %s: %s\n", Shown(file).c_str(), reason.c_str());
  return false;
}

void Warn(const Options& o, const std::string& file, const std::string& what) {
  if (!o.quiet) fprintf(stderr, "keva: %s: warning: %s\n", Shown(file).c_str(), what.c_str());
}

std::string Errno() {
  return std::strerror(errno);
}

/// Where the result goes: a new file made beside its name and put in its
/// place only when the work succeeds (runtime/linux/replace.h), a device or FIFO
/// written as it is, standard output, or nowhere (testing).
struct Output {
  FILE* file = nullptr;
  std::string path;             ///< empty for standard output and for nowhere
  bool replacing = false;       ///< a new file is being made for path (in gMaking)
  std::string leaf;             ///< path's last component, which the new file replaces
  uint32_t permissions = 0666;  ///< given to the new file, less the umask
  bool hasRecorded = false;     ///< give it the record's mode and time instead
  format::RecordFields recorded;
  bool quiet = false;  ///< -q: no warnings
};

/// The one new file being made at a time. It lives for the whole run, so
/// that a signal or an exception that ends the run can still remove it
/// (runtime::sys::DiscardAllTemporaries).
runtime::Replacement gMaking;

/// Why the new file for path cannot be made, from the errno of the failure.
bool FailToMake(const std::string& path, int err) {
  switch (err) {
    case ELOOP:
      return Fail(path, "a folder of the name is a symbolic link; nothing written");
    case EXDEV:
      return Fail(path, "the name leads out of the current folder; nothing written");
    case EISDIR:
      return Fail(path, "is a directory");
    case EPERM:
      return Fail(path, "is a device or socket; not replaced");
    default:
      return Fail(path, std::strerror(err));
  }
}

/// Opens a new file in the folder of path, found as how says.
bool MakeReplacement(const std::string& path, runtime::Folders how, Output* out) {
  const char* leaf = nullptr;
  int folder = runtime::linux::OpenFolderOf(path.c_str(), how, &leaf);
  if (folder < 0) return FailToMake(path, -folder);
  gMaking.Folder = folder;
  int err = runtime::linux::CheckReplaceable(gMaking.Folder, leaf);
  int fd = err == 0 ? runtime::linux::CreateTemporary(gMaking) : -err;
  out->file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!out->file) {
    err = fd < 0 ? -fd : errno;
    if (fd >= 0) close(fd);
    runtime::linux::Discard(gMaking);
    return FailToMake(path, err);
  }
  out->replacing = true;
  out->leaf = leaf;
  out->path = path;
  return true;
}

/// Checks for an existing output (unless -f) and for the input itself, then
/// opens path. A name typed by the user has its folders found as the system
/// finds them; a recorded name (how: Beneath) never through a symbolic link.
/// A link at the name is replaced, never followed.
/// What a name the user typed stands for: the target of a symbolic link
/// (followed as the kernel would, a relative one from the link's folder),
/// which is replaced while the link, the user's own, stays; the name itself
/// when it is no link.
std::string FollowLinks(const std::string& name) {
  std::filesystem::path p = name;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec))) break;
    std::filesystem::path target = std::filesystem::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p.string();
}

bool OpenOutput(const Options& o, const std::string& given, const struct stat& input, Output* out,
                runtime::Folders how = runtime::Folders::AsGiven) {
  out->quiet = o.quiet;
  // Only the name given with -o is the user's own; a.kv made from a's name is not.
  const std::string path =
      how == runtime::Folders::AsGiven && given == o.outPath ? FollowLinks(given) : given;
  struct stat st, target;
  bool exists = lstat(path.c_str(), &st) == 0;
  if (exists) {
    if (stat(path.c_str(), &target) == 0 && target.st_dev == input.st_dev &&
        target.st_ino == input.st_ino)
      return Fail(path, "is the input file itself");
    if (!o.force) return Fail(path, "already exists; use -f to replace it");
  }
  // A device or FIFO named on the command line is written to, and never removed.
  if (exists && how == runtime::Folders::AsGiven &&
      (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode))) {
    out->file = fopen(path.c_str(), "wb");
    if (!out->file) return Fail(path, Errno());
    out->path = path;
    return true;
  }
  return MakeReplacement(path, how, out);
}

/// Closes the output; a new file takes its name's place when the work
/// succeeded (keep) and is removed otherwise. False if closing fails.
bool CloseOutput(Output& out, bool keep) {
  if (out.path.empty()) {  // standard output, or nowhere
    if (keep && out.file && fflush(out.file) != 0)
      return Fail("(stdout)", "write error: " + Errno());
    return true;
  }
  bool ok = fflush(out.file) == 0;
  if (ok && keep && out.replacing)
    ok = fchmod(fileno(out.file), runtime::linux::LessUmask(out.permissions)) == 0;
  if (!ok && keep) Fail(out.path, "write error: " + Errno());
  // The recorded mode and time, once every byte is written.
  std::string why = ok && keep && out.replacing && out.hasRecorded
                        ? RestoreAttributes(fileno(out.file), out.recorded)
                        : "";
  if (!why.empty() && !out.quiet)
    fprintf(stderr, "keva: %s: warning: %s\n", Shown(out.path).c_str(), why.c_str());
  // A file made without a name gets one now that it is complete, while it is open.
  if (ok && keep && out.replacing) {
    int err = runtime::linux::NameTemporary(gMaking, fileno(out.file));
    if (err != 0)
      ok = Fail(out.path, std::string("cannot name the new file: ") + std::strerror(err));
  }
  if (fclose(out.file) != 0 && ok) {
    ok = false;
    if (keep) Fail(out.path, "write error: " + Errno());
  }
  if (!out.replacing) return ok;
  if (!ok || !keep) {
    runtime::linux::Discard(gMaking);
    return ok;
  }
  int err = runtime::linux::PutInPlace(gMaking, out.leaf.c_str());
  if (err != 0) return Fail(out.path, std::string("cannot take the name: ") + std::strerror(err));
  return true;
}

double Percent(uint64_t part, uint64_t whole) {
  return whole ? 100.0 * part / whole : 0.0;
}

/// The stat of an input that must be a readable regular file.
bool StatInput(const std::string& path, struct stat* st) {
  if (stat(path.c_str(), st) != 0) return Fail(path, Errno());
  if (S_ISDIR(st->st_mode)) return Fail(path, "is a directory");
  if (!S_ISREG(st->st_mode)) return Fail(path, "is not a regular file");
  return true;
}

/// An open input and the bytes it holds from where it stands.
struct Input {
  FILE* file = nullptr;
  struct stat st = {};
  uint64_t start = 0;  ///< where the data begins in the file: standard input may stand anywhere
  uint64_t size = 0;
  bool owned = false;  ///< closed when done (standard input is not)
};

/// A temporary file without a name in $TMPDIR (/tmp without it), open for
/// reading and writing: made unnamed where the file system can (O_TMPFILE),
/// else made and unlinked at once, so that nothing is left behind however
/// keva ends. Null, with errno, when none can be made.
FILE* UnnamedTemporary() {
  const char* tmp = getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = dir + "/.keva-spool.XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
  }
  FILE* file = fd < 0 ? nullptr : fdopen(fd, "w+b");
  if (!file && fd >= 0) close(fd);
  return file;
}

/// Copies standard input to a temporary file, whose size is then known; false after printing why.
bool SpoolStdin(Input* in) {
  in->file = UnnamedTemporary();
  if (!in->file) return Fail("-", "cannot make a temporary file: " + Errno());
  in->owned = true;
  std::vector<char> buf(StreamBufferBytes);
  size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), stdin)) > 0) {
    in->size += n;
    if (in->size > format::MaxOrigSize)
      return Fail("-", "too large for the KEVA format (4 GiB or more)");
    if (fwrite(buf.data(), 1, n, in->file) != n) return Fail("-", "temporary file: " + Errno());
  }
  if (ferror(stdin)) return Fail("-", "read error: " + Errno());
  rewind(in->file);
  return true;
}

/// Opens path ("-": standard input). withSize: a pipe is copied to a temporary file first,
/// since the header needs the size before the data.
bool OpenInput(const std::string& path, bool withSize, Input* in) {
  if (!IsStdin(path)) {
    if (!StatInput(path, &in->st)) return false;
    in->file = fopen(path.c_str(), "rb");
    if (!in->file) return Fail(path, Errno());
    in->owned = true;
    in->size = uint64_t(in->st.st_size);
    return true;
  }
  if (fstat(STDIN_FILENO, &in->st) != 0) return Fail(path, Errno());
  off_t at = S_ISREG(in->st.st_mode) ? lseek(STDIN_FILENO, 0, SEEK_CUR) : -1;
  if (at >= 0) {  // a file given with <: read it where it stands
    in->file = stdin;
    in->start = uint64_t(at);
    in->size = uint64_t(in->st.st_size - std::min<off_t>(at, in->st.st_size));
    return true;
  }
  if (withSize) return SpoolStdin(in);
  in->file = stdin;
  return true;
}

void CloseInput(Input& in) {
  if (in.owned && in.file) fclose(in.file);
  in.file = nullptr;
}

/// The name to record for path, or empty with *ok false after printing why.
std::string RecordedName(const Options& o, const std::string& path, bool* ok) {
  std::string name = o.name ? *o.name : IsStdin(path) ? "" : BaseName(path);
  *ok = false;
  if (name.size() > size_t(format::MaxNameBytes))
    return Fail(path,
                o.name ? "the name given with -N is longer than 255 bytes"
                       : "base name longer than 255 bytes; give the name to record with -N NAME"),
           "";
  // A self-extracting file for Windows or DOS is held to those systems' names too.
  bool windowsNames = o.sfxTarget == "windows" || o.sfxTarget == "dos";
  std::string unsafe = name.empty() ? "" : UnsafeNameReason(name, windowsNames);
  if (!unsafe.empty())
    return Fail(path, "a self-extractor would refuse the name '" + Printable(name) +
                          "': " + unsafe + "; give another with -N NAME"),
           "";
  *ok = true;
  return name;
}

}  // namespace

namespace {

/// Compresses in to out, after stub, and reports; false after printing why not.
constexpr uint64_t GrowthWarnedFrom = 1024;  // bytes of input

bool CompressInput(const Options& o, const std::string& path, Input& in, const std::string& name,
                   const std::vector<uint8_t>& stub, const RecordOptions& record, Output& out) {
  if (!stub.empty() && fwrite(stub.data(), 1, stub.size(), out.file) != stub.size())
    return Fail(out.path.empty() ? "(stdout)" : out.path, "write error: " + Errno());
  Progress progress = StartProgress(!o.quiet, Shown(path));
  LevelParams params = ParamsForLevel(o.level);
  params.threads = o.threads;
  CompressResult r =
      Compress(in.file, in.size, name, out.file, params, record,
               [&](uint64_t done, uint64_t total) { ShowProgress(progress, done, total); });
  EndProgress(progress);
  if (!r.ok)
    return Fail(r.outputFailed ? (out.path.empty() ? "(stdout)" : out.path) : path, r.error);
  // The format spends 9 bits on every literal: data that finds no matches
  // grows. Files under 1 KiB are left alone: there the header and the record
  // are what make them grow.
  if (in.size >= GrowthWarnedFrom && r.outBytes > in.size) {
    char what[100];
    snprintf(what, sizeof what,
             "the KEVA file is %.1f%% larger; the data is probably compressed already",
             Percent(r.outBytes, in.size) - 100);
    Warn(o, path, what);
  }
  uint64_t outBytes = stub.size() + r.outBytes;
  if (o.verbose)
    fprintf(stderr, "keva: %s: %" PRIu64 " -> %" PRIu64 " bytes (%.1f%%), MinLen %d\n",
            Shown(path).c_str(), in.size, outBytes, Percent(outBytes, in.size), r.minLen);
  return true;
}

}  // namespace

namespace {

/// The name a folder's members go under: -N NAME, or the folder's own
/// name ("." and ".." as the system resolves them); empty after printing
/// why none fits.
std::string FolderName(const Options& o, const std::string& path) {
  std::string name = o.name ? *o.name : BaseName(path);
  if (!o.name && (name == "." || name == "..")) {
    char* real = realpath(path.c_str(), nullptr);
    name = real ? BaseName(real) : "";
    free(real);
  }
  if (name.empty() || name == "/" || name.find('/') != std::string::npos ||
      !UnsafeMemberName(name + "/").empty() || !UnsafeNameReason(name + ".tar").empty())
    return Fail(path, "a self-extractor would refuse the folder's name '" + Printable(name) +
                          "'; give another with -N NAME"),
           "";
  if (name.size() > MaxFolderNameBytes)
    return Fail(path, "the folder's name is longer than 75 bytes; give a shorter one with -N NAME"),
           "";
  return name;
}

/// The file that keva makes of the folder path: path.kv, or path.exe with --sfx.
std::string FolderOutput(const Options& o, const std::string& path) {
  if (!o.outPath.empty()) return o.outPath;
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  if (trimmed == "." || trimmed == ".." || trimmed == "/" || BaseName(trimmed) == "..")
    trimmed = "";
  return trimmed.empty() ? "" : trimmed + (o.sfxTarget.empty() ? ".kv" : ".exe");
}

/// keva DIR: the folder's tar, planned and checked against the format's
/// limit before anything is written, made in a temporary file, then
/// compressed as any input is, with a record of version 2.
bool CompressFolder(const Options& o, const std::string& path, const std::vector<uint8_t>& stub) {
  std::string name = FolderName(o, path);
  if (name.empty()) return false;
  bool toStdout = o.toStdout;
  std::string outPath = FolderOutput(o, path);
  if (!toStdout && outPath.empty()) return Fail(path, "name the file to write with -o OUT");
  FolderPlan plan;
  std::string why = PlanFolder(path, name, &plan);
  for (const std::string& w : plan.warnings) Warn(o, path, w);
  if (why.empty() && plan.tarBytes > format::MaxOrigSize)
    why = "its tar would take " + std::to_string(plan.tarBytes) +
          " bytes, more than a KEVA file describes (4 GiB - 1); nothing written";
  Input in;
  in.owned = true;
  if (why.empty() && !(in.file = UnnamedTemporary()))
    why = "cannot make a temporary file: " + Errno();
  if (why.empty()) why = WriteTar(plan, in.file);
  if (why.empty() && (fseek(in.file, 0, SEEK_SET) != 0 || fstat(fileno(in.file), &in.st) != 0))
    why = "temporary file: " + Errno();
  EndPlan(&plan);
  if (!why.empty()) return CloseInput(in), Fail(path, why);
  in.size = plan.tarBytes;
  RecordOptions record;
  record.write = o.record;
  record.folder = true;
  record.mode = plan.members[0].mode;
  record.mtime = plan.members[0].mtime;
  record.command = o.run.value_or("");
  record.temporary = o.temporary;
  Output out;
  out.permissions = stub.empty() ? 0666 : 0777;
  if (toStdout && isatty(STDOUT_FILENO) && !o.force)
    return CloseInput(in),
           Fail("(stdout)", "compressed data not written to a terminal; use -f to force");
  if (toStdout) {
    out.file = stdout;
  } else if (!OpenOutput(o, outPath, in.st, &out)) {
    return CloseInput(in), false;
  }
  bool ok = CompressInput(o, path, in, name + ".tar", stub, record, out);
  CloseInput(in);
  return CloseOutput(out, ok) && ok;
}

}  // namespace

bool FoldersHaveTarget(const Options& o) {
  if (o.mode != Mode::Compress || (o.sfxTarget != "windows" && o.sfxTarget != "dos")) return true;
  struct stat st;
  for (const std::string& file : o.files)
    if (!IsStdin(file) && stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return Fail(file, "is a folder: the self-extractor for " + o.sfxTarget +
                            " cannot extract folders yet; nothing written");
  return true;
}

bool CompressOne(const Options& o, const std::string& path, const std::vector<uint8_t>& stub) {
  struct stat given;
  if (!IsStdin(path) && stat(path.c_str(), &given) == 0 && S_ISDIR(given.st_mode))
    return CompressFolder(o, path, stub);
  if (o.run || o.temporary)
    return Fail(path, "--run and --temp store a command for a folder; this is no folder");
  bool toStdout = o.toStdout || (IsStdin(path) && o.outPath.empty());
  if (toStdout && isatty(STDOUT_FILENO) && !o.force)
    return Fail("(stdout)", "compressed data not written to a terminal; use -f to force");
  if (!IsStdin(path)) {
    struct stat st;
    if (!StatInput(path, &st)) return false;
    if (uint64_t(st.st_size) > format::MaxOrigSize)
      return Fail(path, "too large for the KEVA format (4 GiB or more)");
  }
  bool nameOk = false;
  std::string name = RecordedName(o, path, &nameOk);
  if (!nameOk) return false;
  if (name.size() > CreatedNameBytes)
    Warn(o, path, "a self-extracting file creates the file under the first 79 bytes of its name");
  if (name.empty())
    Warn(o, path,
         "no name recorded (give one with -N NAME): a self-extracting file sends the data to its "
         "standard output");
  Input in;
  if (!OpenInput(path, true, &in)) return CloseInput(in), false;
  Output out;
  bool sfx = !o.sfxTarget.empty();
  std::string outPath = !o.outPath.empty() ? o.outPath : sfx ? SfxName(path) : path + ".kv";
  out.permissions = sfx ? 0777 : 0666;  // a self-extracting file is a program, as kevaexe makes it
  if (toStdout) {
    out.file = stdout;
  } else if (!OpenOutput(o, outPath, in.st, &out)) {
    CloseInput(in);
    return false;
  }
  bool ok = CompressInput(o, path, in, name, stub, RecordFor(in.st, o.record), out);
  CloseInput(in);
  return CloseOutput(out, ok) && ok;
}

namespace {

/// Where -d writes: -c, -o, or the recorded name; false after printing why not.
bool OpenDecodeOutput(const Options& o, const std::string& path, const Header& h,
                      const struct stat& input, Output* out) {
  if (o.mode == Mode::Test) return true;
  if (o.toStdout || (IsStdin(path) && o.outPath.empty())) return out->file = stdout, true;
  std::string target = o.outPath;
  if (target.empty()) {
    target = CreatedName(h.name);
    if (target.empty()) return Fail(path, "no file name is recorded; use -c or -o OUT");
    std::string unsafe = UnsafeNameReason(target);
    if (!unsafe.empty())
      return Fail(path, "recorded name '" + Printable(h.name) + "' refused: " + unsafe);
    return OpenOutput(o, target, input, out, runtime::Folders::Beneath);
  }
  return OpenOutput(o, target, input, out);
}

std::string DamageReason(const DecodeResult& r, const Header& h) {
  if (r.outsideWindow)
    return "damaged: a reference points outside the history window after " +
           std::to_string(r.written) + " bytes";
  return "damaged: the data ends after " + std::to_string(r.written) + " of " +
         std::to_string(h.origSize) + " bytes";
}

}  // namespace

namespace {

/// The list's ratio: the KEVA size as a share of the original, "-" for an empty original.
std::string Ratio(uint64_t kevaSize, uint64_t origSize) {
  char ratio[32] = "-";
  if (origSize) snprintf(ratio, sizeof ratio, "%.1f%%", Percent(kevaSize, origSize));
  return ratio;
}

/// The list's column of KEVA files: padded, so that most names after it line up.
std::string FileColumn(const std::string& file) {
  constexpr size_t Width = 20;
  return file + std::string(file.size() < Width ? Width - file.size() : 0, ' ') + "  ";
}

/// Where the KEVA data begins in a self-extracting file of any target, 0
/// when File is none: behind the stored self-extractor, whose length is the
/// value of its StubSize stamp (Linux, Windows), or, for a DOS program
/// (packed, with no stamp to be read), the length its MZ header loads. Only
/// a place where the KEVA signature stands counts.
uint64_t KevaDataInSfx(FILE* file) {
  // The stored self-extractors are far smaller; the sanitizer build's, on the
  // C library and instrumented, take some megabytes.
  constexpr size_t Looked = 4 * 1024 * 1024;
  auto signatureAt = [&](uint64_t at) {
    uint8_t sig[3] = {};
    return fseek(file, long(at), SEEK_SET) == 0 && fread(sig, 1, 3, file) == 3 && sig[0] == 'K' &&
           sig[1] == 'V' && sig[2] == 0x1A;
  };
  if (signatureAt(0)) return 0;  // a KEVA file itself: nothing to look for
  std::vector<uint8_t> head(Looked);
  if (fseek(file, 0, SEEK_SET) != 0) return 0;
  head.resize(fread(head.data(), 1, head.size(), file));
  static const char Tag[] = "KEVA-LENGTH-STAMP:StubSize";
  auto found = std::search(head.begin(), head.end(), Tag, Tag + sizeof Tag - 1);
  size_t at = size_t(found - head.begin());
  if (found != head.end() && at + 36 <= head.size()) {
    uint64_t stub =
        head[at + 32] | head[at + 33] << 8 | head[at + 34] << 16 | uint64_t(head[at + 35]) << 24;
    if (signatureAt(stub)) return stub;
  }
  if (head.size() >= 6 && head[0] == 'M' && head[1] == 'Z') {
    uint64_t last = head[2] | head[3] << 8, pages = head[4] | head[5] << 8;
    uint64_t loaded = pages * 512 - (last ? 512 - last : 0);
    if (loaded > 0 && signatureAt(loaded)) return loaded;
  }
  return 0;
}

/// Opens a KEVA file, or the KEVA data in a self-extracting file, and reads
/// its header; false after printing why not.
bool OpenKeva(const std::string& path, Input* in, ByteReader* reader, Header* h) {
  if (IsStdin(path) && isatty(STDIN_FILENO))
    return Fail(path, "compressed data not read from a terminal");
  if (!OpenInput(path, false, in)) return CloseInput(*in), false;
  if (S_ISREG(in->st.st_mode) && !IsStdin(path)) {
    uint64_t data = KevaDataInSfx(in->file);
    if (fseek(in->file, long(data), SEEK_SET) != 0) return CloseInput(*in), Fail(path, Errno());
    in->start = data;
    in->size = uint64_t(in->st.st_size) - data;
  }
  InitReader(*reader, in->file);
  HeaderStatus hs = ReadHeader(*reader, h);
  bool ok = false;
  if (reader->failed) {
    Fail(path, std::string("read error: ") + std::strerror(reader->error));
  } else if (hs == HeaderStatus::BadSignature) {
    Fail(path, "not a KEVA file");
  } else if (hs == HeaderStatus::Truncated) {
    Fail(path, "damaged: the file ends inside the header");
  } else {
    ok = true;
  }
  if (!ok) CloseInput(*in);
  return ok;
}

/// After a complete decode: checks the integrity record, if the file has
/// one, and gives a rebuilt file the recorded mode and time; false after
/// printing why the check failed.
bool CheckTail(const Options& o, const std::string& path, ByteReader& reader, const Header& h,
               const ByteWriter& writer, Output& out, TailVerdict* seen) {
  TailVerdict tail = JudgeTail(reader, h, writer.check);
  if (seen) *seen = tail;
  if (reader.failed) return Fail(path, std::string("read error: ") + std::strerror(reader.error));
  using format::RecordCheck;
  bool newer = tail.check == RecordCheck::Newer;
  if (!tail.present) {
    if (tail.total > tail.end) Warn(o, path, "bytes after the end of the data are ignored");
  } else if (tail.check != RecordCheck::Good && !newer) {
    return Fail(path, "damaged (check failed): " +
                          (tail.fault.empty() ? CheckFailure(tail.check) : tail.fault));
  } else {
    // The self-extractor's words for the same two cases.
    if (tail.after) Warn(o, path, "bytes after the integrity record are ignored");
    if (newer) Warn(o, path, "the integrity record is of a newer kind and was not checked");
    // Given to a rebuilt file as it takes its name; a folder's are its tar's members'.
    out.hasRecorded = !newer && !tail.folder;
    out.recorded = tail.fields;
  }
  if (o.verbose)
    fprintf(stderr, "keva: %s: %s, %" PRIu64 " bytes, %s\n", Shown(path).c_str(),
            o.mode == Mode::Test
                ? "OK"
                : ("rebuilt " + Printable(out.path.empty() ? "(stdout)" : out.path)).c_str(),
            uint64_t(h.origSize),
            !tail.present ? "no integrity record"
            : newer       ? "integrity record of a newer kind, not checked"
                          : "integrity record holds");
  return true;
}

/// Decodes the stream after the header to out; false after printing why it failed.
bool DecodeStream(const Options& o, const std::string& path, ByteReader& reader, const Header& h,
                  Output& out, TailVerdict* seen = nullptr) {
  ByteWriter writer;
  InitWriter(writer, out.file);
  Progress progress = StartProgress(!o.quiet, Shown(path));
  DecodeResult r = SfxDecode(reader, h, writer,
                             [&](uint64_t done) { ShowProgress(progress, done, h.origSize); });
  EndProgress(progress);
  bool written = Flush(writer);
  std::string outName = !out.path.empty()    ? out.path
                        : out.file == stdout ? "(stdout)"
                                             : "(temporary file)";
  if (reader.failed) return Fail(path, std::string("read error: ") + std::strerror(reader.error));
  if (!r.complete) return Fail(path, DamageReason(r, h));
  if (!written) return Fail(outName, std::string("write error: ") + std::strerror(writer.error));
  return CheckTail(o, path, reader, h, writer, out, seen);
}

}  // namespace

namespace {

/// Whether the KEVA data of in, a regular file, ends in a record of version
/// 2 that says the original is a folder's tar, found from its last bytes
/// without a decode, as the list finds a record.
bool IsFolderFile(const Input& in) {
  if (!S_ISREG(in.st.st_mode)) return false;
  uint8_t tail[format::RecordTail];
  size_t len = size_t(std::min<uint64_t>(in.size, sizeof tail));
  if (pread(fileno(in.file), tail, len, off_t(in.start + in.size - len)) != ssize_t(len))
    return false;
  int32_t at = format::FindRecord(tail, int32_t(len), in.size);
  return at >= 0 && format::FolderFlagsOf(tail + at);
}

/// The folder's name that a folder's KEVA file records as NAME.tar; empty
/// after printing why the name is none.
std::string RecordedFolder(const std::string& path, const Header& h) {
  const std::string suffix = ".tar";
  std::string name = h.name.size() > suffix.size() && h.name.ends_with(suffix)
                         ? h.name.substr(0, h.name.size() - suffix.size())
                         : "";
  if (name.empty() || name.find('/') != std::string::npos || !UnsafeMemberName(name + "/").empty())
    return Fail(path, "damaged: a folder's KEVA file records the name '" + Printable(h.name) +
                          "', which is no NAME.tar"),
           "";
  return name;
}

/// Why the tar's first member, the folder name itself, is not as the
/// record describes it (format::RecordDescribes), or empty; the tar is
/// read from its start and put back there.
std::string FolderAsRecorded(FILE* tar, const std::string& name,
                             const format::RecordFields& fields) {
  const std::string seen = "seen";  // the first member is all that is read
  bool holds = false;
  std::string why = ReadTar(tar, name,
                            {[&](const TarMember& m) {
                               holds = format::RecordDescribes(fields, m.mode, m.mtime);
                               return seen;
                             },
                             [](const uint8_t*, size_t) { return std::string(); }});
  if (fseek(tar, 0, SEEK_SET) != 0) return "temporary file: " + Errno();
  if (why != seen) return why.empty() ? "damaged: the tar holds no member" : why;
  return holds ? "" : "damaged: the folder's mode or time is not what its integrity record says";
}

/// The tar of the folder name's KEVA file, decoded into a temporary file
/// and checked against the record; null after printing why not.
FILE* DecodeFolderTar(const Options& o, const std::string& path, const std::string& name,
                      ByteReader& reader, const Header& h, TailVerdict* tail) {
  Output out;
  out.file = UnnamedTemporary();
  if (!out.file) return Fail(path, "cannot make a temporary file: " + Errno()), nullptr;
  Options quiet = o;
  quiet.verbose = false;
  bool ok = DecodeStream(quiet, path, reader, h, out, tail);
  if (ok && (!tail->folder || tail->check != format::RecordCheck::Good))
    ok = Fail(path, "damaged: the integrity record of its folder does not hold");
  if (ok && fseek(out.file, 0, SEEK_SET) != 0) ok = Fail(path, "temporary file: " + Errno());
  std::string why = ok ? FolderAsRecorded(out.file, name, tail->fields) : "";
  if (!why.empty()) ok = Fail(path, why);
  if (!ok) fclose(out.file);
  return ok ? out.file : nullptr;
}

/// keva -d and -t of a folder's KEVA file: the tar is decoded and checked,
/// then read member by member: checked only (-t) or made into the folder.
bool DecodeFolder(const Options& o, const std::string& path, ByteReader& reader, const Header& h) {
  std::string name = RecordedFolder(path, h);
  if (name.empty()) return false;
  std::string dest = o.outPath.empty() ? name : o.outPath;
  struct stat st;
  if (o.mode == Mode::Decompress && !o.force && lstat(dest.c_str(), &st) == 0)
    return Fail(dest, "already exists; use -f to replace it");
  TailVerdict tail;
  FILE* tar = DecodeFolderTar(o, path, name, reader, h, &tail);
  if (!tar) return false;
  std::string why = o.mode == Mode::Test
                        ? ReadTar(tar, name,
                                  {[](const TarMember&) { return std::string(); },
                                   [](const uint8_t*, size_t) { return std::string(); }})
                        : ExtractFolder(tar, name, dest, o.force);
  fclose(tar);
  if (!why.empty()) return Fail(path, why);
  if (o.verbose)
    fprintf(stderr, "keva: %s: %s, %" PRIu32 " bytes of tar, integrity record holds\n",
            Shown(path).c_str(),
            o.mode == Mode::Test ? "OK" : ("rebuilt " + Printable(dest) + "/").c_str(), h.origSize);
  return true;
}

/// The listing lines of a folder's members, from its decoded and checked tar.
bool ListFolder(const Options& o, const std::string& path, ByteReader& reader, const Header& h,
                std::vector<std::string>* lines, TailVerdict* tail) {
  std::string name = RecordedFolder(path, h);
  FILE* tar = name.empty() ? nullptr : DecodeFolderTar(o, path, name, reader, h, tail);
  if (!tar) return false;
  std::string why =
      ReadTar(tar, name,
              {[&](const TarMember& m) { return lines->push_back(ListingLine(m)), std::string(); },
               [](const uint8_t*, size_t) { return std::string(); }});
  fclose(tar);
  return why.empty() || Fail(path, why);
}

}  // namespace

bool DecodeOne(const Options& o, const std::string& path) {
  Input in;
  ByteReader reader;
  Header h;
  if (!OpenKeva(path, &in, &reader, &h)) return false;
  if (!o.raw && !o.toStdout && !IsStdin(path) && IsFolderFile(in)) {
    bool ok = DecodeFolder(o, path, reader, h);
    CloseInput(in);
    return ok;
  }
  Output out;
  bool ok = OpenDecodeOutput(o, path, h, in.st, &out) && DecodeStream(o, path, reader, h, out);
  CloseInput(in);
  return CloseOutput(out, ok) && ok;
}

namespace {

/// The list's word for the record a KEVA file's last bytes hold, found
/// without a decode: "no", "yes", or "newer" for one of a later version;
/// *kevaSize receives the KEVA bytes the file holds, or for a pipe those it
/// gives.
const char* RecordWord(const Input& in, ByteReader& reader, uint64_t* kevaSize) {
  uint8_t tail[format::RecordTail];
  size_t len = 0;
  if (S_ISREG(in.st.st_mode)) {
    *kevaSize = in.size;
    len = size_t(std::min<uint64_t>(in.size, sizeof tail));
    off_t at = off_t(in.start + in.size - len);
    if (pread(fileno(in.file), tail, len, at) != ssize_t(len)) len = 0;
  } else {
    SkipToEnd(reader);
    *kevaSize = Consumed(reader);
    len = LastBytes(reader, tail, sizeof tail);
  }
  int32_t at = 0;
  const uint32_t noCheck[format::CheckStreams] = {};
  switch (format::JudgeRecord(tail, int32_t(len), *kevaSize, format::NoDecode, 0, noCheck, at)) {
    case format::RecordCheck::Absent:
      return "no";
    case format::RecordCheck::Newer:
      return "newer";
    default:
      return "yes";
  }
}

}  // namespace

bool ListOne(const Options& o, const std::string& path, ListTotals* totals) {
  Input in;
  ByteReader reader;
  Header h;
  if (!OpenKeva(path, &in, &reader, &h)) return false;
  // A folder's file is decoded and checked, and lists its members after its line.
  std::vector<std::string> members;
  TailVerdict tail;
  if (IsFolderFile(in) && !ListFolder(o, path, reader, h, &members, &tail))
    return CloseInput(in), false;
  uint64_t kevaSize = 0;
  const char* record = members.empty() ? RecordWord(in, reader, &kevaSize) : "yes";
  if (!members.empty()) kevaSize = in.size;
  CloseInput(in);
  bool several = o.files.size() > 1;
  if (totals->files++ == 0)
    printf("%12s %12s %7s %6s %6s  %s%s\n", "original", "keva", "ratio", "MinLen", "record",
           several ? FileColumn("file").c_str() : "", "name");
  printf("%12" PRIu32 " %12" PRIu64 " %7s %6d %6s  %s%s\n", h.origSize, kevaSize,
         Ratio(kevaSize, h.origSize).c_str(), h.minLen, record,
         several ? FileColumn(Shown(path)).c_str() : "", Printable(CreatedName(h.name)).c_str());
  for (const std::string& line : members) printf("%s\n", Printable(line).c_str());
  if (!tail.command.empty())
    printf("run: %s%s\n", Printable(tail.command).c_str(),
           tail.temporary ? "  (in a temporary folder, removed afterwards)" : "");
  totals->origBytes += h.origSize;
  totals->kevaBytes += kevaSize;
  return true;
}

void ListTotalsLine(const ListTotals& totals) {
  printf("%12" PRIu64 " %12" PRIu64 " %7s %6s %6s  (totals)\n", totals.origBytes, totals.kevaBytes,
         Ratio(totals.kevaBytes, totals.origBytes).c_str(), "", "");
}

}  // namespace keva
