// The keva command line: options in the manner of gzip and zstd.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace keva {

enum class Mode { Compress, Decompress, Test, List };

struct Options {
  Mode mode = Mode::Compress;
  int level = 6;                    ///< -1 .. -9
  bool toStdout = false;            ///< -c
  std::string outPath;              ///< -o OUT, empty when not given
  bool force = false;               ///< -f: replace an existing output
  bool quiet = false;               ///< -q
  bool verbose = false;             ///< -v
  std::optional<std::string> name;  ///< -N NAME: the name to record
  std::string sfxTarget;            ///< --sfx[=TARGET]: linux, windows or dos; empty without
  bool record = true;               ///< --no-record clears it: no integrity record
  int threads = 1;                  ///< -T N: threads that compress; 0 given is every processor
  std::optional<std::string> run;   ///< --run CMD: for a folder, run after extracting
  bool temporary = false;           ///< --temp: run it in a temporary folder, removed after
  bool raw = false;                 ///< --raw: -d of a folder gives its tar
  std::vector<std::string> files;
};

enum class ParseStatus { Run, Help, Version, UsageError };

struct ParsedCommandLine {
  ParseStatus status = ParseStatus::Run;
  Options options;
  std::string error;  ///< for UsageError: what is wrong, for the user
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

/// The text of -h: every option.
std::string HelpText();
/// The text of -V.
std::string VersionText();

}  // namespace keva
