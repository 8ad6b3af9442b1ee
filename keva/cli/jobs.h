// The work keva does on one file: compress, decompress or test, list.
#ifndef KEVA_CLI_JOBS_H_
#define KEVA_CLI_JOBS_H_

#include <string>

#include "options.h"

namespace keva {

/// Each returns false after printing why the file failed.
bool CompressOne(const Options& o, const std::string& path);
/// Decompresses, or with Mode::kTest only decodes and checks.
bool DecodeOne(const Options& o, const std::string& path);
/// Prints one line of the list; the column titles before the first.
bool ListOne(const Options& o, const std::string& path, bool first);

}  // namespace keva

#endif  // KEVA_CLI_JOBS_H_
