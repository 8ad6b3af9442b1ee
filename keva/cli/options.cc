#include "keva/cli/options.h"

#include <thread>

#include "keva/compress.h"
#include "keva/record.h"
#include "runtime/version.h"
#include "sfx_targets.h"

namespace keva {
namespace {

struct Parser {
  const std::vector<std::string>& args;
  size_t next = 0;  ///< the argument after the one being read
  ParsedCommandLine result;
};

bool Fail(Parser& p, const std::string& error) {
  p.result.status = ParseStatus::UsageError;
  p.result.error = error;
  return false;
}

/// The value of -o or -N: the rest of a bundle ("-oOUT") or the next argument.
bool TakeValue(Parser& p, const std::string& rest, char opt, std::string* value) {
  if (!rest.empty()) return *value = rest, true;
  if (p.next >= p.args.size()) return Fail(p, std::string("option -") + opt + " needs a value");
  *value = p.args[p.next++];
  return true;
}

/// A level: -1 .. -9. Digits in a bundle are read as one number, so that -10
/// is refused as a level rather than taken for -1 and an unknown -0.
bool Level(Parser& p, char c, const std::string& rest) {
  std::string digits = c + rest.substr(0, rest.find_first_not_of("0123456789"));
  int level = c - '0';
  if (digits.size() > 1 || level < MinLevel || level > MaxLevel)
    return Fail(p, "invalid level -" + digits + ": levels are " + std::to_string(MinLevel) +
                       " to " + std::to_string(MaxLevel));
  p.result.options.level = level;
  return true;
}

/// One letter of a bundle of short options; *consumed is set when it took the rest.
bool ShortOption(Parser& p, char c, const std::string& rest, bool* consumed) {
  Options& o = p.result.options;
  switch (c) {
    case 'c':
      o.toStdout = true;
      return true;
    case 'd':
      o.mode = Mode::Decompress;
      return true;
    case 't':
      o.mode = Mode::Test;
      return true;
    case 'l':
      o.mode = Mode::List;
      return true;
    case 'f':
      o.force = true;
      return true;
    case 'k':
      return true;  // the input is always kept
    case 'q':
      o.quiet = true, o.verbose = false;
      return true;
    case 'v':
      o.verbose = true, o.quiet = false;
      return true;
    case 'h':
      p.result.status = ParseStatus::Help;
      return true;
    case 'V':
      p.result.status = ParseStatus::Version;
      return true;
    case 'o':
      *consumed = true;
      return TakeValue(p, rest, c, &o.outPath) &&
             (!o.outPath.empty() || Fail(p, "option -o needs a value"));
    case 'T': {
      std::string n;
      *consumed = true;
      if (!TakeValue(p, rest, c, &n)) return false;
      if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos)
        return Fail(p, "invalid thread count -T " + n + ": a number, 0 for every processor");
      o.threads = std::stoi(n);
      if (o.threads == 0) o.threads = int(std::max(1u, std::thread::hardware_concurrency()));
      return true;
    }
    case 'N': {
      std::string name;
      *consumed = true;
      if (!TakeValue(p, rest, c, &name)) return false;
      o.name = name;
      return true;
    }
    default:
      if (c >= '0' && c <= '9') return Level(p, c, rest);
      return Fail(p, std::string("unknown option -") + c);
  }
}

/// The --sfx targets, as a list for a message: "linux, linux-x86_64, ...".
std::string SfxTargetNames() {
  std::string names;
  for (const SfxTarget& t : SfxTargets) names += (names.empty() ? "" : ", ") + std::string(t.name);
  return names;
}

/// --sfx, or --sfx=TARGET with one of the targets a self-extractor is built for.
bool SfxOption(Parser& p, const std::string& arg) {
  std::string target = arg == "--sfx" ? "linux" : arg.substr(sizeof "--sfx=" - 1);
  bool known = false;
  for (const SfxTarget& t : SfxTargets) known = known || target == t.name;
  if (!known) return Fail(p, "unknown target '" + target + "' for --sfx: " + SfxTargetNames());
  p.result.options.sfxTarget = target;
  return true;
}

/// Long options are spellings of short ones; "--output=OUT" and "--name=NAME" carry values.
bool LongOption(Parser& p, const std::string& arg) {
  if (arg == "--sfx" || arg.rfind("--sfx=", 0) == 0) return SfxOption(p, arg);
  static const struct {
    const char* name;
    char letter;
  } Long[] = {
      {"--stdout", 'c'}, {"--to-stdout", 'c'}, {"--decompress", 'd'}, {"--uncompress", 'd'},
      {"--test", 't'},   {"--list", 'l'},      {"--force", 'f'},      {"--keep", 'k'},
      {"--quiet", 'q'},  {"--verbose", 'v'},   {"--help", 'h'},       {"--version", 'V'},
      {"--fast", '1'},   {"--best", '9'},
  };
  for (const auto& l : Long) {
    bool consumed = false;
    if (arg == l.name) return ShortOption(p, l.letter, "", &consumed);
  }
  if (arg == "--no-record") return p.result.options.record = false, true;
  if (arg == "--temp") return p.result.options.temporary = true, true;
  if (arg == "--raw") return p.result.options.raw = true, true;
  if (arg == "--run" || arg.rfind("--run=", 0) == 0) {
    std::string command = arg.size() > 5 ? arg.substr(6) : "";
    if (arg.size() == 5) {
      if (p.next >= p.args.size()) return Fail(p, "option --run needs a command");
      command = p.args[p.next++];
    }
    if (command.empty() || command.size() > MaxCommandBytes)
      return Fail(
          p, "the command of --run must have 1 to " + std::to_string(MaxCommandBytes) + " bytes");
    return p.result.options.run = command, true;
  }
  for (auto [prefix, letter] :
       {std::pair{"--output", 'o'}, std::pair{"--name", 'N'}, std::pair{"--threads", 'T'}}) {
    std::string pre(prefix);
    bool consumed = false;
    if (arg == pre) return ShortOption(p, letter, "", &consumed);
    if (arg.rfind(pre + "=", 0) == 0) {
      std::string value = arg.substr(pre.size() + 1);
      if (letter == 'N') return p.result.options.name = value, true;
      return ShortOption(p, letter, value, &consumed);
    }
  }
  return Fail(p, "unknown option " + arg);
}

bool CheckCombination(Parser& p) {
  const Options& o = p.result.options;
  if (p.result.status != ParseStatus::Run) return true;
  if (o.toStdout && !o.outPath.empty()) return Fail(p, "-c and -o cannot be used together");
  if ((o.toStdout || !o.outPath.empty()) && o.files.size() > 1 &&
      (o.mode == Mode::Compress || o.mode == Mode::Decompress))
    return Fail(p, std::string(o.toStdout ? "-c" : "-o") + " takes a single input file");
  if (o.name && o.files.size() > 1) return Fail(p, "-N takes a single input file");
  if (!o.sfxTarget.empty() && o.mode != Mode::Compress)
    return Fail(p, "--sfx makes self-extracting files: it cannot be used with -d, -t or -l");
  if ((o.run || o.temporary) && o.mode != Mode::Compress)
    return Fail(p, "--run and --temp store a command in a new file: not with -d, -t or -l");
  if (o.temporary && !o.run) return Fail(p, "--temp needs a command to run (--run CMD)");
  if (o.raw && o.mode != Mode::Decompress) return Fail(p, "--raw goes with -d");
  return true;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  Parser p{args, 0, {}};
  bool optionsEnd = false;
  while (p.next < args.size()) {
    const std::string& arg = args[p.next++];
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      p.result.options.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg[1] == '-') {
      if (!LongOption(p, arg)) return p.result;
    } else {
      for (size_t i = 1; i < arg.size(); ++i) {
        bool consumed = false;
        if (!ShortOption(p, arg[i], arg.substr(i + 1), &consumed)) return p.result;
        if (consumed) break;
      }
    }
  }
  if (p.result.options.files.empty()) p.result.options.files.push_back("-");  // standard input
  CheckCombination(p);
  return p.result;
}

std::string HelpText() {
  return "Usage: keva [OPTION]... [FILE]...\n"
         "Compress each FILE into FILE.kv, a KEVA file that kevaexe turns into a\n"
         "self-extracting file. The input is kept. FILE's base name is recorded.\n"
         "A FILE that is a folder is stored as a tar of it, which -d rebuilds.\n"
         "Without FILE, or with -, standard input goes to standard output.\n"
         "\n"
         "  -1 .. -9          compression level: -1 fastest, -9 smallest (default -6);\n"
         "                    --fast is -1, --best is -9\n"
         "  -c, --stdout      write to standard output\n"
         "  -o, --output OUT  write to OUT (one input file)\n"
         "  -N, --name NAME   record NAME instead of FILE's base name\n"
         "  -T, --threads N   compress with N threads, 0 for every processor (default 1);\n"
         "                    the KEVA file is the same for every N\n"
         "  -f, --force       replace an existing output file\n"
         "  -k, --keep        keep the input (always done)\n"
         "      --sfx[=TARGET]\n"
         "                    write a self-extracting file instead, FILE's name with its\n"
         "                    extension replaced by .exe, for TARGET where its stored\n"
         "                    self-extractor is found; linux (the default) is this\n"
         "                    machine's processor; the targets: " +
         SfxTargetNames() +
         "\n"
         "      --run CMD     with a folder: store CMD, which its self-extracting file\n"
         "                    runs inside the folder after extracting it (/bin/sh -c)\n"
         "      --temp        with --run: extract into a new temporary folder, run CMD\n"
         "                    there and remove the folder afterwards (an installer)\n"
         "      --raw         with -d of a folder's KEVA file: write its tar instead\n"
         "      --no-record   write no integrity record (CRC-32C, mode and time) after\n"
         "                    the data, as an encoder without records writes the file\n"
         "  -d, --decompress  rebuild the original file, under its recorded name in the\n"
         "                    current directory unless -c or -o is given, with the\n"
         "                    recorded mode (less the umask) and time\n"
         "  -t, --test        check that each KEVA file decodes completely and that its\n"
         "                    integrity record, if it has one, holds\n"
         "  -l, --list        list recorded name, original size, KEVA size, ratio,\n"
         "                    MinLen and whether there is an integrity record (ratio:\n"
         "                    KEVA size as a share of the original); of several files,\n"
         "                    each line names the file, and totals end it\n"
         "  -q, --quiet       no warnings and no progress\n"
         "  -v, --verbose     report on each file\n"
         "  -h, --help        show this help\n"
         "  -V, --version     show the version\n"
         "\n"
         "Exit status: 0 success, 1 a file failed, 2 usage error.\n"
         "Inputs of 4 GiB or more cannot be described by a KEVA header and are refused.\n";
}

std::string VersionText() {
  return "keva " KEVA_VERSION "\n";
}

}  // namespace keva
