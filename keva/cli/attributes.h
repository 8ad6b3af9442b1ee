// The original's permission bits and modification time: taken from the
// input's stat into the integrity record, and given back, as gzip gives back
// a file's time, to the file that keva -d rebuilds.
#pragma once

#include <sys/stat.h>

#include <string>

#include "keva/record.h"

namespace keva {

/// The record for an input with stat st. Mode and time are recorded for a
/// regular file only: a pipe's say nothing about the data that came through.
RecordOptions RecordFor(const struct stat& st, bool write);

/// Gives fd, a regular file whose bytes are all written, the recorded
/// permission bits (less the umask, and never set-user-ID, set-group-ID or
/// sticky) and modification time, as far as fields has them. Empty, or what
/// could not be done.
std::string RestoreAttributes(int fd, const format::RecordFields& fields);

}  // namespace keva
