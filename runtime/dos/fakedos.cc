#include "runtime/dos/fakedos.h"

#include <algorithm>
#include <cctype>

#include "runtime/dos/doscalls.h"

namespace fakedos {
namespace {

constexpr uint8_t ErrFileNotFound = 2, ErrPathNotFound = 3, ErrAccessDenied = 5, ErrBadHandle = 6;

struct OpenFile {
  std::string Name;
  uint32_t Pos = 0;
  bool Writes = false;
  bool Device = false;
  Stamp Time;  ///< given to the file at the close, when Timed
  bool Timed = false;
};

Disk TheDiskItself;
std::map<uint16_t, OpenFile> Handles;
uint16_t NextHandle = 5;

std::string Upper(const char* Name) {
  std::string S(Name);
  std::transform(S.begin(), S.end(), S.begin(), [](unsigned char C) { return std::toupper(C); });
  return S;
}

std::string FolderOf(const std::string& Name) {
  size_t At = Name.find_last_of("\\/:");
  return At == std::string::npos ? "" : Name.substr(0, At);
}

// Whether Name is a device: its last part, less any extension, is one
// ("NUL", "SUB\\NUL.TXT"), as DOS finds devices in every folder.
bool NamesDevice(const std::string& Name) {
  size_t At = Name.find_last_of("\\/:");
  std::string Base = Name.substr(At == std::string::npos ? 0 : At + 1);
  return TheDiskItself.Devices.count(Base.substr(0, Base.find('.'))) > 0;
}

// The failure set for this call, once.
uint8_t Injected(Call C) {
  auto It = TheDiskItself.Fails.find(C);
  if (It == TheDiskItself.Fails.end()) return 0;
  uint8_t Code = It->second;
  TheDiskItself.Fails.erase(It);
  return Code;
}

uint8_t NewHandle(const std::string& Name, bool Writes, uint16_t& Handle) {
  Handle = NextHandle++;
  Handles[Handle] = OpenFile{Name, 0, Writes, NamesDevice(Name), {}, false};
  ++TheDiskItself.OpenHandles;
  return 0;
}

uint8_t MakeFile(Call C, const char* Name, uint16_t& Handle) {
  if (uint8_t Code = Injected(C)) return Code;
  std::string N = Upper(Name);
  if (!TheDiskItself.Folders.count(FolderOf(N))) return ErrPathNotFound;
  bool There = TheDiskItself.Files.count(N) > 0;
  if (There && C == Call::CreateNew) return dos::ErrFileExists;
  if (There && TheDiskItself.ReadOnly.count(N)) return ErrAccessDenied;
  TheDiskItself.Files[N].clear();
  return NewHandle(N, true, Handle);
}

}  // namespace

Disk& TheDisk() {
  return TheDiskItself;
}

void Reset() {
  TheDiskItself = Disk{};
  Handles.clear();
}

}  // namespace fakedos

namespace dos {

using namespace fakedos;

uint8_t Open(const char* Name, OpenMode Mode, uint16_t& Handle) {
  if (uint8_t Code = Injected(Call::Open)) return Code;
  std::string N = Upper(Name);
  if (!TheDiskItself.Folders.count(FolderOf(N))) return ErrPathNotFound;
  if (NamesDevice(N)) return NewHandle(N, Mode != ReadOnly, Handle);
  if (!TheDiskItself.Files.count(N)) return ErrFileNotFound;
  if (Mode != ReadOnly && TheDiskItself.ReadOnly.count(N)) return ErrAccessDenied;
  return NewHandle(N, Mode != ReadOnly, Handle);
}

uint8_t Create(const char* Name, uint16_t& Handle) {
  return MakeFile(Call::Create, Name, Handle);
}

uint8_t CreateNew(const char* Name, uint16_t& Handle) {
  return MakeFile(Call::CreateNew, Name, Handle);
}

uint8_t Read(uint16_t Handle, void* Buf, uint16_t Count, uint16_t& Got) {
  Got = 0;
  if (uint8_t Code = Injected(Call::Read)) return Code;
  auto It = Handles.find(Handle);
  if (It == Handles.end()) return ErrBadHandle;
  if (It->second.Device) return 0;
  const std::string& Bytes = TheDiskItself.Files[It->second.Name];
  size_t Pos = It->second.Pos;
  Got = static_cast<uint16_t>(Pos < Bytes.size() ? std::min<size_t>(Count, Bytes.size() - Pos) : 0);
  std::copy_n(Bytes.data() + Pos, Got, static_cast<char*>(Buf));
  It->second.Pos += Got;
  return 0;
}

uint8_t Write(uint16_t Handle, const void* Buf, uint16_t Count, uint16_t& Put) {
  Put = 0;
  if (uint8_t Code = Injected(Call::Write)) return Code;
  auto It = Handles.find(Handle);
  if (It == Handles.end()) return ErrBadHandle;
  if (!It->second.Writes) return ErrAccessDenied;
  if (It->second.Device) return Put = Count, 0;
  std::string& Bytes = TheDiskItself.Files[It->second.Name];
  Put = static_cast<uint16_t>(std::min<size_t>(Count, TheDiskItself.Free));
  TheDiskItself.Free -= Put;
  if (Bytes.size() < It->second.Pos + Put) Bytes.resize(It->second.Pos + Put);
  std::copy_n(static_cast<const char*>(Buf), Put, Bytes.begin() + It->second.Pos);
  It->second.Pos += Put;
  return 0;
}

uint8_t Seek(uint16_t Handle, int32_t Offset, SeekFrom From, uint32_t& Pos) {
  if (uint8_t Code = Injected(Call::Seek)) return Code;
  auto It = Handles.find(Handle);
  if (It == Handles.end()) return ErrBadHandle;
  int64_t Base = From == FromStart ? 0
                 : From == FromHere
                     ? It->second.Pos
                     : static_cast<int64_t>(TheDiskItself.Files[It->second.Name].size());
  It->second.Pos = static_cast<uint32_t>(Base + Offset);
  Pos = It->second.Pos;
  return 0;
}

uint8_t Close(uint16_t Handle) {
  auto It = Handles.find(Handle);
  if (It == Handles.end()) return ErrBadHandle;
  if (It->second.Timed) TheDiskItself.Stamps[It->second.Name] = It->second.Time;
  Handles.erase(It);
  --TheDiskItself.OpenHandles;
  return Injected(Call::Close);  // the handle is gone even when closing fails, as in DOS
}

uint8_t Rename(const char* From, const char* To) {
  if (uint8_t Code = Injected(Call::Rename)) return Code;
  std::string F = Upper(From), T = Upper(To);
  if (!TheDiskItself.Files.count(F)) return ErrFileNotFound;
  if (TheDiskItself.Files.count(T)) return ErrAccessDenied;  // DOS does not replace
  if (!TheDiskItself.Folders.count(FolderOf(T))) return ErrPathNotFound;
  TheDiskItself.Files[T] = std::move(TheDiskItself.Files[F]);
  TheDiskItself.Files.erase(F);
  TheDiskItself.Stamps.erase(T);
  if (TheDiskItself.Stamps.count(F)) TheDiskItself.Stamps[T] = TheDiskItself.Stamps[F];
  TheDiskItself.Stamps.erase(F);
  return 0;
}

uint8_t Delete(const char* Name) {
  if (uint8_t Code = Injected(Call::Delete)) return Code;
  std::string N = Upper(Name);
  if (!TheDiskItself.Files.count(N)) return ErrFileNotFound;
  if (TheDiskItself.ReadOnly.count(N)) return ErrAccessDenied;
  TheDiskItself.Files.erase(N);
  TheDiskItself.Stamps.erase(N);
  return 0;
}

uint8_t GetAttributes(const char* Name, uint16_t& Attributes) {
  Attributes = 0;
  if (uint8_t Code = Injected(Call::GetAttributes)) return Code;
  std::string N = Upper(Name);
  if (!TheDiskItself.Folders.count(FolderOf(N))) return ErrPathNotFound;
  if (TheDiskItself.Folders.count(N)) return Attributes = FolderAttribute, 0;
  if (!TheDiskItself.Files.count(N)) return ErrFileNotFound;
  Attributes = TheDiskItself.ReadOnly.count(N) ? ReadOnlyAttribute : 0;
  return 0;
}

uint8_t SetAttributes(const char* Name, uint16_t Attributes) {
  if (uint8_t Code = Injected(Call::SetAttributes)) return Code;
  std::string N = Upper(Name);
  if (!TheDiskItself.Files.count(N)) return ErrFileNotFound;
  if (Attributes & ReadOnlyAttribute)
    TheDiskItself.ReadOnly.insert(N);
  else
    TheDiskItself.ReadOnly.erase(N);
  return 0;
}

uint8_t DeviceInfo(uint16_t Handle, uint16_t& Info) {
  Info = 0;
  if (uint8_t Code = Injected(Call::DeviceInfo)) return Code;
  auto It = Handles.find(Handle);
  if (It == Handles.end()) return ErrBadHandle;
  if (It->second.Device) Info = IsDevice;
  return 0;
}

// The current folder is always the root here: names are full from C:\.
uint8_t TrueName(const char* Name, char (&Full)[TrueNameMax]) {
  if (uint8_t Code = Injected(Call::TrueName)) return Code;
  std::string N = Upper(Name);
  std::replace(N.begin(), N.end(), '/', '\\');
  if (!TheDiskItself.Folders.count(FolderOf(N))) return ErrPathNotFound;
  std::string F = "C:\\" + N;
  if (F.size() >= TrueNameMax) return ErrPathNotFound;
  std::copy_n(F.c_str(), F.size() + 1, Full);
  return 0;
}

uint8_t SetFileTime(uint16_t Handle, uint16_t Date, uint16_t Time) {
  if (uint8_t Code = Injected(Call::SetFileTime)) return Code;
  auto It = Handles.find(Handle);
  if (It == Handles.end()) return ErrBadHandle;
  It->second.Time = {Date, Time};
  It->second.Timed = true;
  return 0;
}

uint8_t MakeFolder(const char* Name) {
  if (uint8_t Code = Injected(Call::MakeFolder)) return Code;
  std::string N = Upper(Name);
  if (!TheDiskItself.Folders.count(FolderOf(N))) return ErrPathNotFound;
  if (TheDiskItself.Folders.count(N) || TheDiskItself.Files.count(N)) return ErrAccessDenied;
  TheDiskItself.Folders.insert(N);
  return 0;
}

uint8_t ChangeFolder(const char* Name) {
  if (uint8_t Code = Injected(Call::ChangeFolder)) return Code;
  std::string N = Upper(Name);
  if (!TheDiskItself.Folders.count(N)) return ErrPathNotFound;
  TheDiskItself.Current = N;
  return 0;
}

}  // namespace dos
