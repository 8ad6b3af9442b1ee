// The keva command line: options in the manner of gzip and zstd.
#ifndef KEVA_CLI_OPTIONS_H_
#define KEVA_CLI_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

namespace keva {

enum class Mode { kCompress, kDecompress, kTest, kList };

struct Options {
  Mode mode = Mode::kCompress;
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

enum class ParseStatus { kRun, kHelp, kVersion, kUsageError };

struct ParsedCommandLine {
  ParseStatus status = ParseStatus::kRun;
  Options options;
  std::string error;  ///< for kUsageError: what is wrong, for the user
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

/// The text of -h: every option.
std::string HelpText();
/// The text of -V.
std::string VersionText();

}  // namespace keva

#endif  // KEVA_CLI_OPTIONS_H_
