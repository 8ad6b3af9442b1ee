// A KEVA file of a folder: its original is the folder's tar stream
// (tarreader.h) and its integrity record, of version 2, says so and may
// carry a command, stored just before it, that runs in the folder once it is
// extracted and checked. The folder is built all or nothing
// (runtime/foldertree.h). Where folders cannot be built yet (Windows, DOS),
// nofolders.cc refuses such a file before anything is made.
#pragma once

#include <stdint.h>

#include "runtime/system.h"
#include "runtime/text.h"
#include "selfextract/decoder.h"

// Whether this platform's self-extractor builds folders (folder.cc) or
// refuses them (nofolders.cc): its header (runtime/<platform>/platform.h)
// says, as the build links the one or the other.
#ifndef KEVA_SFX_FOLDERS
#define KEVA_SFX_FOLDERS 0
#endif

namespace selfextract {

constexpr bool BuildsFolders = KEVA_SFX_FOLDERS;

/// Whether the bytes sent out go to the tar reader rather than to OutFile.
extern bool IntoFolder;

/// Reads the record at the end of the KEVA data (verify.h's Folder), and for
/// a folder its command, before the greeting.
void LookForFolder();

/// Names the stored command in the greeting, if there is one and -x does
/// not keep it from running.
void GreetCommand();

/// For a folder, once the header is read: checks NAME (the recorded name
/// less ".tar") and what stands there, and begins the tree; the bytes sent
/// out go to the tar reader from now on (IntoFolder). A listing makes no
/// tree, has no announcement and no progress line.
void BeginFolder();

/// The rest of the run for a folder once the decode has ended as End: the
/// tar and the record judged, the listing's last lines or the tree made and
/// put in place, "done !", the command run; ends the program.
[[noreturn]] void EndFolder(DecodeEnd End, int64_t KevaSize);

}  // namespace selfextract
