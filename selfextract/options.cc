#include "selfextract/options.h"

#include "runtime/cmdline.h"
#include "runtime/console.h"
#include "runtime/halt.h"
#include "runtime/system.h"

namespace selfextract {

constinit Options Given{};  // all zeros, in the image: no constructor runs for it

namespace {

bool Is(const runtime::Text& T, const char* S) {
  int I = 1;
  for (; *S; ++I, ++S)
    if (I > T.Len || T.Ch[I] != static_cast<uint8_t>(*S)) return false;
  return I > T.Len;
}

[[noreturn]] void Usage(uint8_t Status) {
  runtime::WriteLn("Usage: the self-extracting file, with no options or with:");
  runtime::WriteLn("  -y      start without waiting for a key");
  runtime::WriteLn("  -q      no progress line");
  runtime::WriteLn("  -d DIR  extract into DIR, made if missing");
  runtime::WriteLn("  -l      list the recorded name and sizes; nothing written");
  runtime::WriteLn("  -t      test the data; nothing written");
  runtime::WriteLn("  -h      this help");
  runtime::WriteLn("  -V      the version");
  runtime::Halt(Status);
}

}  // namespace

void ReadOptions() {
  for (int N = 1; N <= runtime::ParamCount(); ++N) {
    runtime::Text T = runtime::ParamStr(N);
    if (Is(T, "-y")) {
      Given.NoWait = true;
    } else if (Is(T, "-q")) {
      Given.Quiet = true;
    } else if (Is(T, "-l")) {
      Given.List = true;
    } else if (Is(T, "-t")) {
      Given.Test = true;
    } else if (Is(T, "-d") && *runtime::ParamWord(N + 1)) {
      Given.Folder = runtime::ParamWord(++N);
    } else if (Is(T, "-V")) {
      runtime::WriteLn("Keva Self-extracting file, version 1.02 for " KEVA_PLATFORM_NAME);
      runtime::Halt(0);
    } else {
      Usage(Is(T, "-h") || Is(T, "--help") ? 0 : 2);
    }
  }
}

}  // namespace selfextract
