// The file calls of the Linux run-time layer: each is one system call, made
// directly (syscall.h), giving the kernel's result: a count or a descriptor,
// or a negative errno. They are the seam for fault injection: a test links
// with -Wl,--wrap=KevaRead (and so on) and decides in __wrap_KevaRead what
// the call does, so that a read fails or a write comes up short without a
// broken disk, and the shipped programs carry no indirection. Names are
// resolved against a folder descriptor (AT_FDCWD for the current folder),
// so that a file is made in the folder that was checked.
#pragma once

namespace runtime::linux {
struct FileStatus;
}

extern "C" {
long KevaOpenAt(int Folder, const char* Path, int Flags, int Mode);
long KevaRead(int Fd, void* Buf, unsigned long Count);
long KevaWrite(int Fd, const void* Buf, unsigned long Count);
long KevaSeek(int Fd, long Offset, int Whence);
long KevaClose(int Fd);
long KevaFStat(int Fd, runtime::linux::FileStatus* St);
long KevaFStatAt(int Folder, const char* Path, runtime::linux::FileStatus* St, int Flags);
long KevaUnlinkAt(int Folder, const char* Path, int Flags);
long KevaRenameAt(int FromFolder, const char* From, int ToFolder, const char* To);
long KevaLinkAt(int FromFolder, const char* From, int ToFolder, const char* To, int Flags);
long KevaFChmod(int Fd, unsigned Mode);
long KevaFAccessAt(int Folder, const char* Path, int Mode);
/// Sets the modification time to Seconds since 1970; the access time stays.
long KevaSetTime(int Fd, long Seconds);
/// Ends the process; the last call of every way out.
[[noreturn]] void KevaExit(int Status);
}
