// A KEVA file of a folder: its original is the folder's tar stream
// (tarreader.h) and its integrity record, of version 2, says so and may
// carry a command, stored just before it, that runs in the folder once it is
// extracted and checked. The folder is built all or nothing
// (runtime/foldertree.h). Where folders cannot be built yet (Windows, DOS),
// nofolders.cc refuses such a file before anything is made.
#pragma once

#include <stdint.h>

#include "runtime/text.h"

namespace selfextract {

/// Whether the bytes sent out go to the tar reader rather than to OutFile.
extern bool IntoFolder;

/// Reads the record at the end of the KEVA data (verify.h's Folder), and for
/// a folder its command, before the greeting.
void LookForFolder();

/// Names the stored command in the greeting, if there is one and -x does
/// not keep it from running.
void GreetCommand();

/// The rest of the run for a folder, once the header is read: extracts
/// (or lists, or tests) it, runs its command, and ends the program.
[[noreturn]] void ExtractFolder(const runtime::Text& OwnName, int64_t KevaSize);

}  // namespace selfextract
