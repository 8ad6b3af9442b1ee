#include "selfextract/membername.h"

namespace selfextract {

const char* PathBelow(char* Name, const runtime::Text& Folder, bool IsFolder) {
  for (int I = 0; I < Folder.Len; ++I)
    if (static_cast<uint8_t>(Name[I]) != Folder.Ch[I + 1]) return nullptr;
  char* Path = Name + Folder.Len;
  if (*Path++ != '/') return nullptr;
  int Len = 0;
  while (Path[Len]) ++Len;
  if (IsFolder) {
    if (Len && Path[Len - 1] != '/') return nullptr;
    if (Len) Path[--Len] = 0;
  }
  // Each part, from just after a '/' (or the start) to the next.
  for (const char* Part = Path; Len;) {
    const char* End = Part;
    while (*End && *End != '/') {
      if (*End == '\\' || *End == ':') return nullptr;
      ++End;
    }
    long N = End - Part;
    if (N == 0 || (Part[0] == '.' && (N == 1 || (N == 2 && Part[1] == '.')))) return nullptr;
    if (!*End) break;
    Part = End + 1;
  }
  return Path;
}

}  // namespace selfextract
