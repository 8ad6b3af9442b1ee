// keva: compresses files into KEVA files, and decompresses, tests and lists them.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "keva/cli/interrupt.h"
#include "keva/cli/jobs.h"
#include "keva/cli/names.h"
#include "keva/cli/options.h"
#include "keva/cli/stored_sfx.h"
#include "runtime/system.h"

namespace {

/// Exit statuses: a file failed, or the command line is wrong.
constexpr int FileFailed = 1;
constexpr int UsageError = 2;

bool RunOne(const keva::Options& o, const std::string& file, const std::vector<uint8_t>& stub,
            keva::ListTotals* totals) {
  switch (o.mode) {
    case keva::Mode::Compress:
      return keva::CompressOne(o, file, stub);
    case keva::Mode::Decompress:
    case keva::Mode::Test:
      return keva::DecodeOne(o, file);
    case keva::Mode::List:
      return keva::ListOne(o, file, totals);
  }
  return false;
}

/// Works through every file, going on after one fails; false if any failed.
/// Memory running out ends the run: the file being made is removed.
bool RunAll(const keva::Options& o, const std::vector<uint8_t>& stub) {
  bool allOk = true;
  keva::ListTotals totals;
  for (const std::string& file : o.files) {
    bool ok = false;
    try {
      ok = RunOne(o, file, stub, &totals);
    } catch (const std::bad_alloc&) {
      runtime::sys::DiscardAllTemporaries();
      fprintf(stderr, "keva: %s: out of memory; nothing written\n", keva::Printable(file).c_str());
      return false;
    }
    allOk = allOk && ok;
  }
  if (o.mode == keva::Mode::List && o.files.size() > 1 && totals.files > 0)
    keva::ListTotalsLine(totals);
  return allOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  keva::ParsedCommandLine cl = keva::ParseCommandLine(args);
  switch (cl.status) {
    case keva::ParseStatus::Help:
      fputs(keva::HelpText().c_str(), stdout);
      return 0;
    case keva::ParseStatus::Version:
      fputs(keva::VersionText().c_str(), stdout);
      return 0;
    case keva::ParseStatus::UsageError:
      fprintf(stderr, "keva: %s\nTry 'keva -h' for help.\n", cl.error.c_str());
      return UsageError;
    case keva::ParseStatus::Run:
      break;
  }
  if (!keva::FoldersHaveTarget(cl.options)) return FileFailed;
  // The stored self-extractor is read once, before any file is written.
  std::vector<uint8_t> stub;
  if (!cl.options.sfxTarget.empty() && !keva::LoadStoredSfx(cl.options.sfxTarget, &stub))
    return FileFailed;
  keva::InstallInterruptCleanup();
  bool allOk = RunAll(cl.options, stub);
  if (fflush(stdout) != 0) {
    perror("keva: (stdout)");
    return FileFailed;
  }
  return allOk ? 0 : FileFailed;
}
