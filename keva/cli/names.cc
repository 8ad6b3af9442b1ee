#include "keva/cli/names.h"

#include <algorithm>
#include <cstdio>

#include "format/recordedname.h"
#include "runtime/shownname.h"

namespace keva {

std::string BaseName(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? "" : "/";
  size_t slash = path.find_last_of('/', end);
  return path.substr(slash == std::string::npos ? 0 : slash + 1,
                     end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

std::string SfxName(const std::string& path) {
  size_t base = path.find_last_of('/');
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = path.find_last_of('.');
  // A dot that starts the base name begins a hidden file's name, not an extension.
  bool hasExtension = dot != std::string::npos && dot > base;
  return (hasExtension ? path.substr(0, dot) : path) + ".exe";
}

std::string UnsafeNameReason(const std::string& name, bool windowsNames) {
  if (name.empty()) return "it is empty";
  switch (format::FaultOfName(TextOf(name), windowsNames)) {
    case format::NameFault::Absolute:
      return "it is an absolute path";
    case format::NameFault::DriveLetter:
      return "it starts with a drive letter";
    case format::NameFault::ParentFolder:
      return "it has a '..' component";
    case format::NameFault::Folder:
      return "it names a folder, not a file";
    case format::NameFault::Colon:
      return "Windows and DOS read its colon as a drive or a stream";
    case format::NameFault::ChangedEnd:
      return "Windows and DOS drop the dot or blank that ends a part of it";
    case format::NameFault::Device:
      return "it is a device's name on Windows and DOS";
    case format::NameFault::None:
      break;
  }
  return "";
}

std::string CreatedName(const std::string& recorded) {
  return recorded.substr(0, std::min(recorded.find('\0'), CreatedNameBytes));
}

std::string Printable(const std::string& name) {
  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  for (size_t at = 0; at < name.size();) {
    bool shown = false;
    size_t length = size_t(
        runtime::NextCharacter(bytes + at, int(std::min<size_t>(name.size() - at, 4)), shown));
    for (size_t i = at; i < at + length; ++i) {
      if (shown && name[i] != '\\') {
        out += name[i];
      } else {
        char esc[8];
        snprintf(esc, sizeof esc, "\\x%02X", bytes[i]);
        out += esc;
      }
    }
    at += length;
  }
  return out;
}

runtime::Text TextOf(const std::string& s) {
  runtime::Text t;
  for (char c : s) runtime::AppendChar(t, uint8_t(c));
  return t;
}

}  // namespace keva
