// The self-extractor's options. Run with none, it behaves as it always did:
// greets, waits for a key, extracts into the current folder.
//
//   -y      start without waiting for a key (for scripts run from a terminal)
//   -q      no progress line
//   -d DIR  extract into DIR, made with its missing parents as mkdir -p
//           makes them; the name rules apply inside it. DIR is taken whole;
//           an empty one is a wrong option
//   -l      list the recorded name, the sizes and whether there is an
//           integrity record; nothing written
//   -t      decode and check the data; nothing written
//   -h, --help   the usage;   -V   the version
// An unknown option shows the usage and ends with status 2.
#pragma once

#include <stdint.h>

namespace selfextract {

struct Options {
  bool NoWait, Quiet, List, Test;
  char* Folder;  ///< -d's folder, whole; null: the current folder
};

extern Options Given;

/// Reads the command line into Given; -h, -V and a wrong option end the
/// program here.
void ReadOptions();

}  // namespace selfextract
