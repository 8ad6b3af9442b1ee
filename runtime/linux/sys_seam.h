// The test side of the file calls' link-time seam (sys.h). A test program
// linked with keva_wrap_file_calls (every -Wl,--wrap=Keva...) gets its calls
// here, where Calls decides what each does: the real call by default, or
// what a test puts in its place to make it fail, come up short or run in
// memory. The shipped programs are never linked with it.
#pragma once

namespace runtime::linux {
struct FileStatus;
}

namespace seam {

using runtime::linux::FileStatus;

struct FileCalls {
  long (*OpenAt)(int Folder, const char* Path, int Flags, int Mode);
  long (*Read)(int Fd, void* Buf, unsigned long Count);
  long (*Write)(int Fd, const void* Buf, unsigned long Count);
  long (*Seek)(int Fd, long Offset, int Whence);
  long (*Close)(int Fd);
  long (*FStat)(int Fd, FileStatus* St);
  long (*FStatAt)(int Folder, const char* Path, FileStatus* St, int Flags);
  long (*UnlinkAt)(int Folder, const char* Path, int Flags);
  long (*RenameAt)(int FromFolder, const char* From, int ToFolder, const char* To);
  long (*FChmod)(int Fd, unsigned Mode);
  long (*FAccessAt)(int Folder, const char* Path, int Mode);
  long (*SetTime)(int Fd, long Seconds);
  void (*Exit)(int Status);  ///< may return (to a test), unlike the real one
  long (*LinkAt)(int FromFolder, const char* From, int ToFolder, const char* To, int Flags);
};

/// The real calls.
extern const FileCalls RealCalls;

/// The calls in use; starts as the real ones.
extern FileCalls Calls;

}  // namespace seam
