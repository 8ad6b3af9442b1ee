// The work keva does on one file: compress, decompress or test, list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keva/cli/options.h"

namespace keva {

/// Each returns false after printing why the file failed.
/// With --sfx, stub is the stored self-extractor, written before the KEVA
/// file, and the output is created executable.
bool CompressOne(const Options& o, const std::string& path, const std::vector<uint8_t>& stub);
/// False after printing why, when a FILE is a folder and --sfx names a
/// target whose self-extractor cannot extract folders (Windows, DOS).
bool FoldersHaveTarget(const Options& o);
/// Decompresses, or with Mode::Test only decodes and checks.
bool DecodeOne(const Options& o, const std::string& path);
/// What keva -l adds up over several files.
struct ListTotals {
  int files = 0;  ///< files listed so far
  uint64_t origBytes = 0;
  uint64_t kevaBytes = 0;
};

/// Prints one line of the list (the column titles before the first) and adds
/// the file to totals. With several files, each line names its KEVA file.
bool ListOne(const Options& o, const std::string& path, ListTotals* totals);
/// The totals line that ends the list of several files.
void ListTotalsLine(const ListTotals& totals);

}  // namespace keva
