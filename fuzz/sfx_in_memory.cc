#include "fuzz/sfx_in_memory.h"

#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <string.h>
#include <sys/stat.h>

#include "fuzz/finding.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "runtime/linux/sys_seam.h"
#include "runtime/text.h"
#include "selfextract/buffers.h"
#include "selfextract/counters.h"
#include "selfextract/extract.h"
#include "selfextract/fastgroups.h"
#include "selfextract/verify.h"
#include "selfextract/window.h"

namespace fuzzkit {
namespace {

constexpr int OwnFd = 1000;     // the self-extractor's own file
constexpr int OutFd = 1001;     // the file it creates, under its temporary name
constexpr int FolderFd = 1002;  // every folder: all of them exist, none is a link
constexpr int StdoutFd = 1;     // the output for an empty recorded name
constexpr int ODirectory = 0200000;
constexpr int OTmpFile = 020000000 | ODirectory;

const uint8_t* Keva;
size_t KevaSize;
int64_t OwnPos;
SfxRun* Run;

jmp_buf ExitJump;
int ExitStatus;

int64_t OwnSize() {
  return selfextract::StubSize() + static_cast<int64_t>(KevaSize);
}

// The file calls of the run (sys_seam.h); failures are negative errno values.
long OpenAt(int, const char* Path, int Flags, int) {
  if (strcmp(Path, "/proc/self/exe") == 0) {
    if ((Flags & 3) != 0) return -ETXTBSY;
    OwnPos = 0;
    return OwnFd;
  }
  if ((Flags & OTmpFile) == OTmpFile) return -EOPNOTSUPP;  // every file is made under a name here
  if (Flags & ODirectory) return FolderFd;
  Run->Created = true;
  Run->Output.clear();  // created or emptied
  return OutFd;
}

// The stored program's bytes in front of the KEVA data read as zeros.
long Read(int Fd, void* Buf, unsigned long Count) {
  if (Fd != OwnFd) return -EBADF;
  uint8_t* To = static_cast<uint8_t*>(Buf);
  unsigned long N = 0;
  for (; N < Count && OwnPos < OwnSize(); ++N, ++OwnPos)
    To[N] = OwnPos < selfextract::StubSize() ? 0 : Keva[OwnPos - selfextract::StubSize()];
  return static_cast<long>(N);
}

long Write(int Fd, const void* Buf, unsigned long Count) {
  if (Fd != OutFd && Fd != StdoutFd) return -EBADF;
  const uint8_t* From = static_cast<const uint8_t*>(Buf);
  // The run-time error message, in one write on standard output, is no output of the file.
  constexpr char Message[] = "Runtime error ";
  if (Fd == StdoutFd && Count == 33 && memcmp(From, Message, sizeof Message - 1) == 0)
    return static_cast<long>(Count);
  Run->Output.insert(Run->Output.end(), From, From + Count);
  return static_cast<long>(Count);
}

long Seek(int Fd, long Offset, int Whence) {
  if (Fd != OwnFd) return -ESPIPE;
  int64_t To = Whence == SEEK_SET   ? Offset
               : Whence == SEEK_CUR ? OwnPos + Offset
                                    : OwnSize() + Offset;
  if (To < 0) return -EINVAL;
  return OwnPos = To;
}

long Close(int) {
  return 0;
}

long FStat(int Fd, seam::FileStatus* St) {
  if (Fd != OwnFd && Fd != OutFd) return -EBADF;
  struct stat* S = reinterpret_cast<struct stat*>(St);
  memset(S, 0, sizeof *S);
  S->st_mode = S_IFREG | 0644;
  S->st_size = Fd == OwnFd ? OwnSize() : static_cast<off_t>(Run->Output.size());
  return 0;
}

// No name exists on this disk until it is created, and nothing is a link;
// removing or renaming the one file made always works.
long NoSuchName(int, const char*, seam::FileStatus*, int) {
  return -ENOENT;
}
long UnlinkAt(int, const char*, int) {
  return 0;
}
long RenameAt(int, const char*, int, const char*) {
  Run->Renamed = true;
  return 0;
}
long FChmod(int, unsigned) {
  return 0;
}
long FAccessAt(int, const char*, int) {
  return 0;
}
long SetTime(int, long) {
  return 0;
}

// Every way out of the program comes back to RunSelfExtractor.
void Exit(int Status) {
  ExitStatus = Status;
  longjmp(ExitJump, 1);
}

const seam::FileCalls InMemory = {
    OpenAt,   Read,   Write,     Seek,    Close, FStat,  NoSuchName, UnlinkAt,
    RenameAt, FChmod, FAccessAt, SetTime, Exit,  nullptr /* no file without a name to link */};

// The program's start: both buffers zero, nothing handed out, checked I/O.
void ResetState() {
  memset(selfextract::InBuf, 0, sizeof selfextract::InBuf);
  memset(selfextract::OutBuf, 0, sizeof selfextract::OutBuf);
  selfextract::InPos = 0;
  selfextract::OutCount = 0;
  selfextract::HeaderCrc = 0;
  runtime::FileMode = 2;
  runtime::SetIOChecking(true);
  runtime::IOResult();
}

// Closes what the run left open, so that the next run starts with no file.
// A file being made is given up, as the end of a run does.
void CloseFiles() {
  runtime::AbandonUnfinishedFiles();
  runtime::SetIOChecking(false);
  if (selfextract::OwnFile.Open) runtime::Close(selfextract::OwnFile);
  if (selfextract::OutFile.Open) runtime::Close(selfextract::OutFile);
  runtime::IOResult();
  runtime::SetIOChecking(true);
}

// The decoder's state as the run left it.
void KeepDecoderState(SfxRun& R) {
  R.Window.resize(format::WindowSize);
  for (int32_t P = 0; P < format::WindowSize; ++P) R.Window[P] = selfextract::WindowAt(P);
  R.WinPos = selfextract::WinPos;
  R.Written = selfextract::Written;
  R.Remaining = selfextract::Remaining;
}

}  // namespace

SfxRun RunSelfExtractor(const uint8_t* Data, size_t Size, bool PerItem) {
  SfxRun Result;
  Keva = Data;
  KevaSize = Size;
  Run = &Result;
  seam::Calls = InMemory;
  ResetState();
  selfextract::PerItemOnly = PerItem;
  if (setjmp(ExitJump) == 0) {
    // As the program's main does after a key other than ESC.
    runtime::ResetProgram(selfextract::OwnFile);
    selfextract::Extract(runtime::TextOf("/fuzz/extract.exe"));
    runtime::Halt(0);
  }
  selfextract::PerItemOnly = false;
  Result.ExitStatus = ExitStatus;
  KeepDecoderState(Result);
  CloseFiles();
  seam::Calls = seam::RealCalls;
  Run = nullptr;
  return Result;
}

SfxRun RunJudged(const uint8_t* Data, size_t Size) {
  SfxRun Fast = RunSelfExtractor(Data, Size);
  SfxRun Judge = RunSelfExtractor(Data, Size, true);
  if (Fast.ExitStatus != Judge.ExitStatus || Fast.Created != Judge.Created)
    Finding("the fast path ends with status %d, the per-item path with %d", Fast.ExitStatus,
            Judge.ExitStatus);
  if (Fast.Output != Judge.Output)
    Finding("the fast path writes %zu bytes, the per-item path %zu or others", Fast.Output.size(),
            Judge.Output.size());
  if (Fast.Window != Judge.Window || Fast.WinPos != Judge.WinPos)
    Finding("the fast and the per-item path leave different windows");
  if (Fast.Written != Judge.Written || Fast.Remaining != Judge.Remaining)
    Finding("the fast and the per-item path leave different counts");
  return Fast;
}

}  // namespace fuzzkit
