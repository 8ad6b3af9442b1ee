// The self-extractor's options. Run with none, it behaves as it always did:
// greets, waits for a key, extracts into the current folder.
//
//   -y, --yes         start without waiting for a key (for scripts)
//   -q, --quiet       nothing but errors and questions; no key is waited for
//   -d, --directory DIR   extract into DIR, made with its missing parents as
//                     mkdir -p makes them; the name rules apply inside it
//                     (also -dDIR). DIR is taken whole; an empty one is a
//                     wrong option
//   -o                replace an existing file without asking
//   -n                never replace an existing file
//   -x                extract a folder without running its command
//   -l, --list        list the recorded name, the sizes and whether there is
//                     an integrity record; nothing written
//   -t, --test        decode and check the data; nothing written
//   -h, --help        the usage;   -V, --version   the version
// Short options combine (-yq), as GNU tools take them, and a repeated one
// is harmless. -h, -V, the listing and a test's messages go to standard
// output. An unknown option is named, and so are two that contradict each
// other (-l and -t, -o and -n); then the usage, and status 2.
#pragma once

#include <stdint.h>

namespace selfextract {

struct Options {
  bool NoWait, Quiet, List, Test, Replace, KeepExisting, NoRun;
  char* Folder;  ///< -d's folder, whole; null: the current folder
};

extern Options Given;

/// Reads the command line into Given; -h, -V and a wrong option end the
/// program here.
void ReadOptions();

}  // namespace selfextract
