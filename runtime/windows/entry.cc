// Where a Windows program starts: no C run-time comes before it. The entry
// point runs the static constructors, calls the program's main routine and
// ends the process with its status. It hands main no words: the command
// line is split when a word is first asked for (cmdline.cc).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

/// The program's main routine, reached under its link name: C++ lets no
/// code call main by its own name.
extern int ProgramMain(int Argc, char** Argv) asm("main");

/// The constructors' list, laid out by the linker: -1, the constructors,
/// then a null.
extern "C" void (*__CTOR_LIST__[])();

/// GCC calls __main at the top of main on this target, for the C run-time
/// to run the constructors; the entry point has run them already.
extern "C" [[gnu::used]] void __main() {}

namespace {

// Last to first, as GCC's own start-up runs them.
void RunConstructors() {
  int Count = 0;
  while (__CTOR_LIST__[Count + 1]) ++Count;
  for (int I = Count; I >= 1; --I) __CTOR_LIST__[I]();
}

}  // namespace

extern "C" [[noreturn]] void KevaEntry() {
  RunConstructors();
  ExitProcess(static_cast<UINT>(ProgramMain(0, nullptr)));
}
