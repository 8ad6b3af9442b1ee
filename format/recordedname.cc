#include "format/recordedname.h"

#include "format/header.h"

namespace format {
namespace {

bool IsSeparator(uint8_t C) {
  return C == '/' || C == '\\';
}

bool IsLetter(uint8_t C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

// Characters packed into a number, the first one highest.
constexpr uint64_t Packed(const char* S) {
  uint64_t Key = 0;
  while (*S) Key = Key << 8 | static_cast<uint8_t>(*S++);
  return Key;
}

// The names Windows and DOS give their devices in every folder, whatever
// the extension; '#' stands for a digit 1 to 9.
constexpr uint64_t Devices[] = {Packed("CON"),    Packed("PRN"),    Packed("AUX"),
                                Packed("NUL"),    Packed("COM#"),   Packed("LPT#"),
                                Packed("CONIN$"), Packed("CONOUT$")};

// Whether the Len characters at C, a component, are a device's name: the
// part before the first dot, less the blanks that end it, without regard to
// case.
bool IsDevice(const uint8_t* C, int Len) {
  int End = 0;
  while (End < Len && C[End] != '.') ++End;
  while (End > 0 && C[End - 1] == ' ') --End;
  if (End > 7) return false;
  uint64_t Key = 0;
  for (int I = 0; I < End; ++I) {
    uint8_t U = C[I] >= 'a' && C[I] <= 'z' ? C[I] - 32 : C[I];
    Key = Key << 8 | (I == 3 && U >= '1' && U <= '9' ? '#' : U);
  }
  for (uint64_t Device : Devices)
    if (Key == Device) return true;
  return false;
}

// The fault of characters From to To (not included) of Name, a component.
template <bool WindowsNames>
NameFault FaultOfComponent(const runtime::Text& Name, int From, int To) {
  const uint8_t* C = Name.Ch + From;
  int Len = To - From;
  if (Len == 2 && C[0] == '.' && C[1] == '.') return NameFault::ParentFolder;
  if (!WindowsNames || Len == 0 || (Len == 1 && C[0] == '.')) return NameFault::None;
  for (int I = 0; I < Len; ++I)
    if (C[I] == ':') return NameFault::Colon;
  if (C[Len - 1] == '.' || C[Len - 1] == ' ') return NameFault::ChangedEnd;
  return IsDevice(C, Len) ? NameFault::Device : NameFault::None;
}

template <bool WindowsNames>
NameFault Faults(const runtime::Text& Name) {
  int Len = UsedLength(Name);
  if (Len == 0) return NameFault::None;
  if (IsSeparator(Name.Ch[1])) return NameFault::Absolute;
  if (Len >= 2 && IsLetter(Name.Ch[1]) && Name.Ch[2] == ':') return NameFault::DriveLetter;
  int Start = 1;
  for (int I = 1; I <= Len; ++I) {
    if (!IsSeparator(Name.Ch[I])) continue;
    NameFault Fault = FaultOfComponent<WindowsNames>(Name, Start, I);
    if (Fault != NameFault::None) return Fault;
    Start = I + 1;
  }
  // The last component names the file: none, or ".", names a folder.
  NameFault Fault = FaultOfComponent<WindowsNames>(Name, Start, Len + 1);
  if (Fault == NameFault::None && (Start > Len || (Start == Len && Name.Ch[Len] == '.')))
    return NameFault::Folder;
  return Fault;
}

}  // namespace

int UsedLength(const runtime::Text& Name) {
  int Len = 0;
  while (Len < Name.Len && Len < UsedNameMax && Name.Ch[Len + 1] != 0) ++Len;
  return Len;
}

NameFault FaultOfName(const runtime::Text& Name) {
  return Faults<runtime::WindowsNames>(Name);
}

NameFault FaultOfName(const runtime::Text& Name, bool WindowsNames) {
  return WindowsNames ? Faults<true>(Name) : Faults<false>(Name);
}

bool IsSafeName(const runtime::Text& Name) {
  return FaultOfName(Name) == NameFault::None;
}

}  // namespace format
