// The integrity record's side of one run: the header's CRC-32C and the data
// check are gathered while the KEVA data is read and the rebuilt bytes are
// sent out; once the decode has reached the original size, the last bytes
// of the KEVA data are searched for a record (integrity.h) and it is
// judged. A failing record ends the run before the rebuilt file takes its
// name; a good one gives the file its permission bits and time. Without a
// record the file rebuilds unchecked, as every KEVA file did before records
// existed.
#pragma once

#include <stdint.h>

#include "format/check.h"

namespace selfextract {

/// CRC-32C of the header bytes taken so far (ReadHeader adds them).
extern uint32_t HeaderCrc;
/// The data check of the rebuilt bytes sent out so far.
extern format::Check DataCheck;

/// Where the record found by FolderFlags begins in the KEVA data.
extern int64_t RecordAt;
/// The record's flags when the data is a folder's tar stream, else 0 (FolderFlags).
extern uint8_t Folder;

/// The flags of the record at the end of the KevaSize bytes of KEVA data,
/// found without a decode, when it is a folder's (version 2, the folder bit
/// set, its frame whole); 0 for any other data. Sets RecordAt.
uint8_t FolderFlags(int64_t KevaSize);

/// Whether the folder's own member, with the permission bits Mode and the
/// time Time, is as the record found by FolderFlags describes it
/// (integrity.h's RecordDescribes).
bool FolderStampHolds(uint32_t Mode, int64_t Time);

/// -l's line on the record at the end of the KevaSize bytes of KEVA data,
/// found without a decode: none, one, or one of a later version.
const char* RecordListing(int64_t KevaSize);

/// Judges the record after a complete decode of the KevaSize bytes of KEVA
/// data. A failing one ends the program with a line saying so and exit
/// status 1, the recorded name untouched; a good one sets OutFile's stamp
/// from it. Bytes after the record and a record of a later version, not
/// checked, each get a warning line. A folder's record (Folder set) is
/// judged as one of version 2, its stream ending Before bytes (the command
/// block) before it.
void VerifyRecord(int64_t KevaSize, uint32_t Before = 0);

}  // namespace selfextract
