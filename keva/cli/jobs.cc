#include "jobs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "byte_stream.h"
#include "compress.h"
#include "decode.h"
#include "format.h"
#include "header.h"
#include "interrupt.h"
#include "names.h"
#include "progress.h"

namespace keva {
namespace {

bool Fail(const std::string& file, const std::string& reason) {
  fprintf(stderr, "keva: %s: %s\n", Printable(file).c_str(), reason.c_str());
  return false;
}

void Warn(const Options& o, const std::string& file, const std::string& what) {
  if (!o.quiet) fprintf(stderr, "keva: %s: warning: %s\n", Printable(file).c_str(), what.c_str());
}

std::string Errno() {
  return std::strerror(errno);
}

/// Where the result goes: a file that is removed again if the work fails, or
/// standard output, or nowhere (testing).
struct Output {
  FILE* file = nullptr;
  std::string path;        ///< empty for standard output and for nowhere
  bool removable = false;  ///< a regular file of ours: a device or a FIFO is never removed
};

/// Checks for an existing output (unless -f) and for the input itself, then opens path.
bool OpenOutput(const Options& o, const std::string& path, const struct stat& input, Output* out) {
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  if (exists) {
    if (st.st_dev == input.st_dev && st.st_ino == input.st_ino)
      return Fail(path, "is the input file itself");
    if (!o.force) return Fail(path, "already exists; use -f to replace it");
  }
  out->removable = !exists || S_ISREG(st.st_mode);
  if (out->removable) RemoveOnInterrupt(path);
  out->file = fopen(path.c_str(), o.force ? "wb" : "wbx");
  if (!out->file) return KeepOnInterrupt(), Fail(path, Errno());
  out->path = path;
  return true;
}

/// Closes the output; removes it when the work failed. False if closing fails.
bool CloseOutput(Output& out, bool keep) {
  if (out.path.empty()) return !out.file || fflush(out.file) == 0 || !keep;
  bool ok = fclose(out.file) == 0;
  if (!ok && keep) Fail(out.path, "write error: " + Errno());
  if ((!keep || !ok) && out.removable) remove(out.path.c_str());
  KeepOnInterrupt();
  return ok;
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

/// The name to record for path, or empty with *ok false after printing why.
std::string RecordedName(const Options& o, const std::string& path, bool* ok) {
  std::string name = o.name ? *o.name : BaseName(path);
  *ok = false;
  if (name.size() > size_t(kMaxNameBytes))
    return Fail(path,
                o.name ? "the name given with -N is longer than 255 bytes"
                       : "base name longer than 255 bytes; give the name to record with -N NAME"),
           "";
  std::string unsafe = name.empty() ? "" : UnsafeNameReason(name);
  if (!unsafe.empty())
    return Fail(path, "a self-extractor would refuse the name '" + Printable(name) +
                          "': " + unsafe + "; give another with -N NAME"),
           "";
  *ok = true;
  return name;
}

}  // namespace

bool CompressOne(const Options& o, const std::string& path) {
  struct stat st;
  if (!StatInput(path, &st)) return false;
  if (uint64_t(st.st_size) > kMaxOrigSize)
    return Fail(path, "too large for the KEVA format (4 GiB or more)");
  bool nameOk = false;
  std::string name = RecordedName(o, path, &nameOk);
  if (!nameOk) return false;
  Output out;
  if (o.toStdout && isatty(STDOUT_FILENO) && !o.force)
    return Fail("(stdout)", "compressed data not written to a terminal; use -f to force");
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return Fail(path, Errno());
  if (o.toStdout) {
    out.file = stdout;
  } else if (!OpenOutput(o, o.outPath.empty() ? path + ".kv" : o.outPath, st, &out)) {
    fclose(in);
    return false;
  }
  Progress progress = StartProgress(!o.quiet, Printable(path));
  CompressResult r =
      Compress(in, uint64_t(st.st_size), name, out.file, ParamsForLevel(o.level),
               [&](uint64_t done, uint64_t total) { ShowProgress(progress, done, total); });
  EndProgress(progress);
  fclose(in);
  if (!r.ok) {
    CloseOutput(out, false);
    return Fail(path, r.error);
  }
  if (!CloseOutput(out, true)) return false;
  if (o.verbose)
    fprintf(stderr, "keva: %s: %" PRIu64 " -> %" PRIu64 " bytes (%.1f%%), MinLen %d\n",
            Printable(path).c_str(), uint64_t(st.st_size), r.outBytes,
            Percent(r.outBytes, uint64_t(st.st_size)), r.minLen);
  return true;
}

namespace {

/// Where -d writes: -c, -o, or the recorded name; false after printing why not.
bool OpenDecodeOutput(const Options& o, const std::string& path, const Header& h,
                      const struct stat& input, Output* out) {
  if (o.mode == Mode::kTest) return true;
  if (o.toStdout) return out->file = stdout, true;
  std::string target = o.outPath;
  if (target.empty()) {
    target = CreatedName(h.name);
    if (target.empty()) return Fail(path, "no file name is recorded; use -c or -o OUT");
    std::string unsafe = UnsafeNameReason(target);
    if (!unsafe.empty())
      return Fail(path, "recorded name '" + Printable(h.name) + "' refused: " + unsafe);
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

/// Opens a KEVA file and reads its header; false after printing why not.
bool OpenKeva(const std::string& path, FILE** in, ByteReader* reader, Header* h, struct stat* st) {
  if (!StatInput(path, st)) return false;
  *in = fopen(path.c_str(), "rb");
  if (!*in) return Fail(path, Errno());
  InitReader(*reader, *in);
  HeaderStatus hs = ReadHeader(*reader, h);
  bool ok = false;
  if (reader->failed) {
    Fail(path, std::string("read error: ") + std::strerror(reader->error));
  } else if (hs == HeaderStatus::kBadSignature) {
    Fail(path, "not a KEVA file");
  } else if (hs == HeaderStatus::kTruncated) {
    Fail(path, "damaged: the file ends inside the header");
  } else {
    ok = true;
  }
  if (!ok) fclose(*in);
  return ok;
}

/// Decodes the stream after the header to out; false after printing why it failed.
bool DecodeStream(const Options& o, const std::string& path, ByteReader& reader, const Header& h,
                  const Output& out) {
  ByteWriter writer;
  InitWriter(writer, out.file);
  Progress progress = StartProgress(!o.quiet, Printable(path));
  DecodeResult r =
      Decode(reader, h, writer, [&](uint64_t done) { ShowProgress(progress, done, h.origSize); });
  EndProgress(progress);
  bool written = Flush(writer);
  std::string outName = out.path.empty() ? "(stdout)" : out.path;
  if (reader.failed) return Fail(path, std::string("read error: ") + std::strerror(reader.error));
  if (!r.complete) return Fail(path, DamageReason(r, h));
  if (!written) return Fail(outName, std::string("write error: ") + std::strerror(writer.error));
  uint8_t extra = 0;
  if (NextByte(reader, &extra)) Warn(o, path, "bytes after the end of the data are ignored");
  if (o.verbose)
    fprintf(stderr, "keva: %s: %s, %" PRIu64 " bytes\n", Printable(path).c_str(),
            o.mode == Mode::kTest ? "OK" : ("rebuilt " + Printable(outName)).c_str(), r.written);
  return true;
}

}  // namespace

bool DecodeOne(const Options& o, const std::string& path) {
  FILE* in = nullptr;
  ByteReader reader;
  Header h;
  struct stat st;
  if (!OpenKeva(path, &in, &reader, &h, &st)) return false;
  Output out;
  bool ok = OpenDecodeOutput(o, path, h, st, &out) && DecodeStream(o, path, reader, h, out);
  fclose(in);
  return CloseOutput(out, ok) && ok;
}

bool ListOne(const Options&, const std::string& path, bool first) {
  FILE* in = nullptr;
  ByteReader reader;
  Header h;
  struct stat st;
  if (!OpenKeva(path, &in, &reader, &h, &st)) return false;
  fclose(in);
  if (first) printf("%12s %12s %7s %6s  %s\n", "original", "keva", "ratio", "MinLen", "name");
  char ratio[32] = "-";  // no ratio of an empty original
  if (h.origSize)
    snprintf(ratio, sizeof ratio, "%.1f%%", Percent(uint64_t(st.st_size), h.origSize));
  printf("%12" PRIu32 " %12" PRIu64 " %7s %6d  %s\n", h.origSize, uint64_t(st.st_size), ratio,
         h.minLen, Printable(h.name).c_str());
  return true;
}

}  // namespace keva
