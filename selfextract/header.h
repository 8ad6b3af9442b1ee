// The KEVA header, read through ReadByte from the start of the KEVA data
// (its layout: format/header.h). The header lies within the first 500-byte
// block, so bytes missing from a cut header read as 0.
#pragma once

#include "runtime/text.h"

namespace selfextract {

/// The name recorded in the header as the file is made, shown and listed:
/// up to a character 0, and of that the first 79 characters (the file
/// layer's limit). Every byte of the name still counts in the header's check.
extern runtime::Text OutName;

/// Reads the signature, OrigSize, OutName and MinLen. A wrong signature byte
/// ends the program right after it is taken, with "Error: Not a keva file !"
/// on a line of its own (no line end after it) and exit status 1.
void ReadHeader();

/// Creates OutFile for OutName: an empty name means standard output; any
/// other is made under a temporary name beside it and takes its place only
/// when the run has completed (runtime/replace.h). Refused first, with a
/// message and exit status 1 before anything is created: an unsafe name (see
/// IsSafeName), a name with a folder that is a symbolic link, and the empty
/// name when standard output is a terminal.
void CreateOutFile();

/// Ends the run before anything is created: Reason on a line of its own,
/// then, if the reason is the name's, ", nothing extracted: " and OutName.
[[noreturn]] void Refuse(const char* Reason, bool WithName);

/// Asks at the screen, also under -q, whether what stands at OutName may be
/// replaced; y or Y is yes, any other key no.
bool MayReplace();

/// Writes "Decompressing <OwnName> to <OutName>  " without a line end, the
/// names with their control characters masked.
void Announce(const runtime::Text& OwnName);

}  // namespace selfextract
