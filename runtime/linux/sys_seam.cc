#include "runtime/linux/sys_seam.h"

#include "runtime/linux/sys.h"

using runtime::linux::FileStatus;

extern "C" {
long __real_KevaOpenAt(int Folder, const char* Path, int Flags, int Mode);
long __real_KevaRead(int Fd, void* Buf, unsigned long Count);
long __real_KevaWrite(int Fd, const void* Buf, unsigned long Count);
long __real_KevaSeek(int Fd, long Offset, int Whence);
long __real_KevaClose(int Fd);
long __real_KevaFStat(int Fd, FileStatus* St);
long __real_KevaFStatAt(int Folder, const char* Path, FileStatus* St, int Flags);
long __real_KevaUnlinkAt(int Folder, const char* Path, int Flags);
long __real_KevaRenameAt(int FromFolder, const char* From, int ToFolder, const char* To);
long __real_KevaLinkAt(int FromFolder, const char* From, int ToFolder, const char* To, int Flags);
long __real_KevaFChmod(int Fd, unsigned Mode);
long __real_KevaFAccessAt(int Folder, const char* Path, int Mode);
long __real_KevaSetTime(int Fd, long Seconds);
[[noreturn]] void __real_KevaExit(int Status);
}

namespace seam {
namespace {

void RealExit(int Status) {
  __real_KevaExit(Status);
}

}  // namespace

const FileCalls RealCalls = {__real_KevaOpenAt,  __real_KevaRead,      __real_KevaWrite,
                             __real_KevaSeek,    __real_KevaClose,     __real_KevaFStat,
                             __real_KevaFStatAt, __real_KevaUnlinkAt,  __real_KevaRenameAt,
                             __real_KevaFChmod,  __real_KevaFAccessAt, __real_KevaSetTime,
                             RealExit,           __real_KevaLinkAt};

FileCalls Calls = RealCalls;

}  // namespace seam

extern "C" {

long __wrap_KevaOpenAt(int Folder, const char* Path, int Flags, int Mode) {
  return seam::Calls.OpenAt(Folder, Path, Flags, Mode);
}
long __wrap_KevaRead(int Fd, void* Buf, unsigned long Count) {
  return seam::Calls.Read(Fd, Buf, Count);
}
long __wrap_KevaWrite(int Fd, const void* Buf, unsigned long Count) {
  return seam::Calls.Write(Fd, Buf, Count);
}
long __wrap_KevaSeek(int Fd, long Offset, int Whence) {
  return seam::Calls.Seek(Fd, Offset, Whence);
}
long __wrap_KevaClose(int Fd) {
  return seam::Calls.Close(Fd);
}
long __wrap_KevaFStat(int Fd, FileStatus* St) {
  return seam::Calls.FStat(Fd, St);
}
long __wrap_KevaFStatAt(int Folder, const char* Path, FileStatus* St, int Flags) {
  return seam::Calls.FStatAt(Folder, Path, St, Flags);
}
long __wrap_KevaUnlinkAt(int Folder, const char* Path, int Flags) {
  return seam::Calls.UnlinkAt(Folder, Path, Flags);
}
long __wrap_KevaRenameAt(int FromFolder, const char* From, int ToFolder, const char* To) {
  return seam::Calls.RenameAt(FromFolder, From, ToFolder, To);
}
long __wrap_KevaLinkAt(int FromFolder, const char* From, int ToFolder, const char* To, int Flags) {
  return seam::Calls.LinkAt(FromFolder, From, ToFolder, To, Flags);
}
long __wrap_KevaFChmod(int Fd, unsigned Mode) {
  return seam::Calls.FChmod(Fd, Mode);
}
long __wrap_KevaFAccessAt(int Folder, const char* Path, int Mode) {
  return seam::Calls.FAccessAt(Folder, Path, Mode);
}
long __wrap_KevaSetTime(int Fd, long Seconds) {
  return seam::Calls.SetTime(Fd, Seconds);
}
void __wrap_KevaExit(int Status) {
  seam::Calls.Exit(Status);
  __real_KevaExit(Status);  // a replacement that returns ends the process all the same
}

}  // extern "C"
