// The command line on Windows. The system hands a program its command line
// as one string (GetCommandLineW), which is split into UTF-8 words by the
// Microsoft C run-time's rules (cmdsplit.h) when a word is first asked for:
// a program that asks for none, as the self-extractor, carries no
// splitting. Argument 0 is the program's own path from the system.
#include "runtime/windows/cmdline.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/cmdline.h"
#include "runtime/windows/cmdsplit.h"
#include "runtime/windows/utf.h"

namespace runtime {
namespace {

constexpr int LineUnitsMax = 32768;  // Windows' limit of a command line, in UTF-16 units
constexpr int PathUnitsMax = 32768;  // and of a path

// Three UTF-8 bytes at most for each UTF-16 unit (a surrogate pair: four for two).
char Line[3 * LineUnitsMax + 1];
char* Words[windows::MaxWords];
wchar_t WidePath[PathUnitsMax];
char PathText[3 * PathUnitsMax + 1];

int Count = -1;  // the words after argument 0; -1 until they are split
char** Given = nullptr;

void SplitOnce() {
  if (Count >= 0) return;
  if (windows::Utf8FromWide(GetCommandLineW(), -1, Line, sizeof Line) < 0) Line[0] = 0;
  int All = windows::SplitCommandLine(Line, Words, windows::MaxWords);
  Given = Words;
  Count = All > 0 ? All - 1 : 0;
}

}  // namespace

const wchar_t* windows::OwnPath() {
  DWORD Len = GetModuleFileNameW(nullptr, WidePath, PathUnitsMax);
  return Len == 0 || Len >= PathUnitsMax ? nullptr : WidePath;  // PathUnitsMax: cut short
}

// The entry point hands over none: the words are the system's command line.
void SetArguments(int Argc, char** Argv) {
  if (!Argv) return;
  Count = Argc > 0 ? Argc - 1 : 0;
  Given = Argv;
}

int ParamCount() {
  SplitOnce();
  return Count;
}

// Words beyond the ones kept are empty, as words beyond the count are.
Text ParamStr(int N) {
  if (N == 0) {
    const wchar_t* Own = windows::OwnPath();
    if (Own && windows::Utf8FromWide(Own, -1, PathText, sizeof PathText) >= 0)
      return TextOf(PathText);
    return Text{};
  }
  return TextOf(ParamWord(N));
}

char* ParamWord(int N) {
  static char None[1];
  SplitOnce();
  return N < 1 || N > Count || N >= windows::MaxWords ? None : Given[N];
}

}  // namespace runtime
