#include "selfextract/options.h"

#include <stddef.h>

#include "runtime/cmdline.h"
#include "runtime/console.h"
#include "runtime/halt.h"
#include "runtime/system.h"
#include "runtime/version.h"

namespace selfextract {

constinit Options Given{};  // all zeros, in the image: no constructor runs for it

namespace {

constexpr char Unknown[] = "Error: Unknown option: ";

// The long options, each a name, its 0 and the letter of its short form.
constexpr char LongNames[] =
    "help\0h"
    "version\0V"
    "list\0l"
    "test\0t"
    "yes\0y"
    "quiet\0q"
    "directory\0d";

[[noreturn]] void Usage(uint8_t Status) {
  runtime::Write(
      "Usage: the self-extracting file, with no options or with:\r\n"
      "  -y  start at once, no key   -q  nothing but errors and questions\r\n"
      "  -o  replace, -n  keep an existing file   -d DIR  extract into DIR\r\n"
      "  -l  list, -t  test: nothing written   -h  this help   -V  the version\r\n"
      "  -x  extract a folder, run no command\r\n");
  runtime::Halt(Status);
}

// A wrong command line: what is wrong, and What (the word at fault, if
// given), on a line of its own; then the usage, status 2.
[[noreturn]] void Refuse(const char* Why, const runtime::Text* What = nullptr) {
  runtime::BeginNotice();
  runtime::Write(Why);
  if (What) runtime::Write(*What);
  runtime::WriteLn();
  Usage(2);
}

// -d's folder: argument N from its character From on (all of the next
// word, or the rest of -dDIR), taken whole as the system gave it, never
// cut; an empty one is refused. Kept apart: what a folder name may be is
// decided here.
void TakeFolder(int N, int From) {
  Given.Folder = runtime::ParamWord(N) + From - 1;
  if (!*Given.Folder) Refuse("Error: No folder after -d");
}

// The flags, by their letters.
constexpr char FlagLetters[] = "yqltonx";
constexpr uint8_t FlagPlaces[] = {offsetof(Options, NoWait),  offsetof(Options, Quiet),
                                  offsetof(Options, List),    offsetof(Options, Test),
                                  offsetof(Options, Replace), offsetof(Options, KeepExisting),
                                  offsetof(Options, NoRun)};

// Takes the short option C: sets its flag, or notes -h and -V; false for a
// letter that is no option.
// -h or -V, acted on once the whole command line has been read, so that a
// wrong letter beside them (-hx) is refused as anywhere else.
uint8_t Asked;

bool TakeLetter(uint8_t C) {
  if (C == 'h' || C == 'V') return Asked = C, true;
  for (int I = 0; FlagLetters[I]; ++I)
    if (C == static_cast<uint8_t>(FlagLetters[I]))
      return reinterpret_cast<bool*>(reinterpret_cast<char*>(&Given) + FlagPlaces[I])[0] = true;
  return false;
}

// The letter of the long option Word ("--list" gives 'l'), 0 for none.
uint8_t LongLetter(const runtime::Text& Word) {
  for (const char* Name = LongNames; *Name; Name += 2) {
    int I = 3;
    while (*Name && I <= Word.Len && Word.Ch[I] == static_cast<uint8_t>(*Name)) ++I, ++Name;
    if (*Name == 0 && I > Word.Len) return static_cast<uint8_t>(Name[1]);
    while (*Name) ++Name;
  }
  return 0;
}

// One word that begins with "-": a long option, or short ones together.
// An unknown letter is named as an option of its own (-x of -yx). True
// when the word ends in -d, whose folder is the next word.
bool TakeWord(runtime::Text& Word, int N) {
  if (Word.Ch[2] == '-') {
    uint8_t C = LongLetter(Word);
    if (C == 'd') return true;
    if (!TakeLetter(C)) Refuse(Unknown, &Word);
    return false;
  }
  for (int I = 2; I <= Word.Len; ++I) {
    uint8_t C = Word.Ch[I];
    if (C == 'd') return I < Word.Len ? (TakeFolder(N, I + 1), false) : true;
    if (!TakeLetter(C)) {
      Word.Ch[2] = C;
      Word.Len = 2;
      Refuse(Unknown, &Word);
    }
  }
  return false;
}

}  // namespace

void ReadOptions() {
  runtime::Text Word;
  bool FolderNext = false;
  for (int N = 1; N <= runtime::ParamCount(); ++N) {
    Word = runtime::ParamStr(N);
    if (FolderNext) {
      TakeFolder(N, 1);
      FolderNext = false;
    } else if (Word.Len < 2 || Word.Ch[1] != '-') {
      Refuse(Unknown, &Word);
    } else {
      FolderNext = TakeWord(Word, N);
    }
  }
  if (FolderNext) Refuse("Error: No folder after ", &Word);
  if (Asked) {
    runtime::SendMessages(runtime::Messages::ToOutput);
    if (Asked == 'h') Usage(0);
    runtime::WriteLn("Keva Self-extracting file, version " KEVA_VERSION " for " KEVA_PLATFORM_NAME);
    runtime::Halt(0);
  }
  if (Given.List && Given.Test) Refuse("Error: Options that clash: -l -t");
  if (Given.Replace && Given.KeepExisting) Refuse("Error: Options that clash: -o -n");
}

}  // namespace selfextract
