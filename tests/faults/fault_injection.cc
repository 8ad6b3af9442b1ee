#include "tests/faults/fault_injection.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "runtime/linux/sys_seam.h"

namespace faults {
namespace {

constexpr int MaxFaults = 16;
constexpr int MaxFds = 1024;
constexpr int NoTarget = -1;

// What the child reports back through shared memory.
struct Report {
  uint64_t OutputStored;
  bool Fired[MaxFaults];
  int Calls[CallKinds][TargetKinds];  // each call made, per target
};

// Set for each run just before the fork; the calls below run only in the child.
const Files* Paths;
const std::vector<Fault>* Planned;
Report* Shared;
int TargetOfFd[MaxFds];

// The file layer makes a new file under a temporary name beside its real
// one (".keva" and eight digits), then renames it over the real name: that
// file is the Output.
bool IsTemporary(const char* Path) {
  const char* Leaf = strrchr(Path, '/');
  return strncmp(Leaf ? Leaf + 1 : Path, ".keva", 5) == 0;
}

int TargetOfPath(const char* Path) {
  if (!Paths) return NoTarget;  // no run under way: the test program's own calls
  if (strcmp(Path, "/proc/self/exe") == 0) return static_cast<int>(Target::Own);
  if (Path == Paths->Input) return static_cast<int>(Target::Input);
  if (Path == Paths->Output || IsTemporary(Path)) return static_cast<int>(Target::Output);
  return NoTarget;
}

int TargetOfFdOrNone(int Fd) {
  return Paths && Fd >= 0 && Fd < MaxFds ? TargetOfFd[Fd] : NoTarget;
}

const char* RealPath(const char* Path) {
  return Paths && strcmp(Path, "/proc/self/exe") == 0 ? Paths->Own.c_str() : Path;
}

// Counts this call on T; the fault planned for it, or null.
const Fault* Due(Call C, int T) {
  if (T == NoTarget) return nullptr;
  int N = ++Shared->Calls[static_cast<int>(C)][T];
  for (size_t I = 0; I < Planned->size(); ++I) {
    const Fault& F = (*Planned)[I];
    if (F.On == C && static_cast<int>(F.At) == T && F.Nth == N) {
      Shared->Fired[I] = true;
      return &F;
    }
  }
  return nullptr;
}

}  // namespace
}  // namespace faults

// The file calls of the run-time layer, in the child (sys_seam.h): a call on
// a target of the run fails as planned, every other goes on to the real
// call. Failures are the kernel's negative errno values.
using faults::Call;
using faults::Due;
using faults::TargetOfFdOrNone;
using faults::TargetOfPath;
using seam::RealCalls;

namespace {

// Folders opened on the way to a name are no target: only files count.
long InjectingOpenAt(int Folder, const char* Path, int Flags, int Mode) {
  // A file made without a name (O_TMPFILE, which holds O_DIRECTORY) is the output.
  int T = (Flags & O_TMPFILE) == O_TMPFILE ? static_cast<int>(faults::Target::Output)
          : (Flags & O_DIRECTORY)          ? faults::NoTarget
                                           : TargetOfPath(Path);
  if (const faults::Fault* F = Due(Call::Open, T)) return -F->Errno;
  long Fd = RealCalls.OpenAt(Folder, faults::RealPath(Path), Flags, Mode);
  if (Fd >= 0 && Fd < faults::MaxFds) faults::TargetOfFd[Fd] = T;
  return Fd;
}

long InjectingRead(int Fd, void* Buf, unsigned long Count) {
  if (const faults::Fault* F = Due(Call::Read, TargetOfFdOrNone(Fd))) return -F->Errno;
  return RealCalls.Read(Fd, Buf, Count);
}

long InjectingWrite(int Fd, const void* Buf, unsigned long Count) {
  int T = TargetOfFdOrNone(Fd);
  const faults::Fault* F = Due(Call::Write, T);
  if (F && F->Stores < 0) return -F->Errno;
  if (F && static_cast<unsigned long>(F->Stores) < Count)
    Count = static_cast<unsigned long>(F->Stores);
  long N = Count == 0 ? 0 : RealCalls.Write(Fd, Buf, Count);
  if (N > 0 && T == static_cast<int>(faults::Target::Output)) faults::Shared->OutputStored += N;
  return N;
}

long InjectingSeek(int Fd, long Offset, int Whence) {
  if (const faults::Fault* F = Due(Call::Seek, TargetOfFdOrNone(Fd))) return -F->Errno;
  return RealCalls.Seek(Fd, Offset, Whence);
}

// The descriptor is gone after a failed close too, as on Linux.
long InjectingClose(int Fd) {
  const faults::Fault* F = Due(Call::Close, TargetOfFdOrNone(Fd));
  long R = RealCalls.Close(Fd);
  if (Fd >= 0 && Fd < faults::MaxFds) faults::TargetOfFd[Fd] = faults::NoTarget;
  return F ? -F->Errno : R;
}

long InjectingFStat(int Fd, runtime::linux::FileStatus* St) {
  if (const faults::Fault* F = Due(Call::FStat, TargetOfFdOrNone(Fd))) return -F->Errno;
  return RealCalls.FStat(Fd, St);
}

long InjectingFStatAt(int Folder, const char* Path, runtime::linux::FileStatus* St, int Flags) {
  return RealCalls.FStatAt(Folder, faults::RealPath(Path), St, Flags);
}

long InjectingUnlinkAt(int Folder, const char* Path, int Flags) {
  if (const faults::Fault* F = Due(Call::Unlink, TargetOfPath(Path))) return -F->Errno;
  return RealCalls.UnlinkAt(Folder, Path, Flags);
}

long InjectingRenameAt(int FromFolder, const char* From, int ToFolder, const char* To) {
  if (const faults::Fault* F = Due(Call::Rename, TargetOfPath(From))) return -F->Errno;
  return RealCalls.RenameAt(FromFolder, From, ToFolder, To);
}

long InjectingFChmod(int Fd, unsigned Mode) {
  if (const faults::Fault* F = Due(Call::Chmod, TargetOfFdOrNone(Fd))) return -F->Errno;
  return RealCalls.FChmod(Fd, Mode);
}

long InjectingSetTime(int Fd, long Seconds) {
  if (const faults::Fault* F = Due(Call::SetTime, TargetOfFdOrNone(Fd))) return -F->Errno;
  return RealCalls.SetTime(Fd, Seconds);
}

const seam::FileCalls Injecting = {
    InjectingOpenAt,     InjectingRead,    InjectingWrite,    InjectingSeek,     InjectingClose,
    InjectingFStat,      InjectingFStatAt, InjectingUnlinkAt, InjectingRenameAt, InjectingFChmod,
    RealCalls.FAccessAt, InjectingSetTime, RealCalls.Exit,    RealCalls.LinkAt};

}  // namespace

namespace faults {
namespace {

std::string ReadAll(int Fd) {
  std::string S;
  char Buf[4096];
  ssize_t N;
  for (off_t At = 0; (N = pread(Fd, Buf, sizeof Buf, At)) > 0; At += N) S.append(Buf, N);
  return S;
}

int MemFile(const char* Name, const std::string& Contents) {
  int Fd = memfd_create(Name, 0);
  if (Fd < 0) throw std::runtime_error("memfd_create failed");
  if (!Contents.empty() &&
      write(Fd, Contents.data(), Contents.size()) != static_cast<ssize_t>(Contents.size()))
    throw std::runtime_error("memfd write failed");
  lseek(Fd, 0, SEEK_SET);
  return Fd;
}

[[noreturn]] void RunChild(ProgramMain Main, const std::vector<std::string>& Args,
                           const std::string& Dir, int In, int Out, int Err) {
  setsid();  // no controlling terminal
  if (chdir(Dir.c_str()) != 0) _exit(120);
  dup2(In, 0);
  dup2(Out, 1);
  dup2(Err, 2);
  for (int& T : TargetOfFd) T = NoTarget;
  seam::Calls = ::Injecting;
  std::vector<char*> Argv;
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  _exit(Main(static_cast<int>(Args.size()), Argv.data()));
}

}  // namespace

Outcome Run(ProgramMain Main, const std::vector<std::string>& Args, const std::string& Dir,
            const Files& PathsOfRun, const std::vector<Fault>& Faults, const std::string& Stdin) {
  if (Faults.size() > MaxFaults) throw std::invalid_argument("too many faults");
  void* Mem =
      mmap(nullptr, sizeof(Report), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (Mem == MAP_FAILED) throw std::runtime_error("mmap failed");
  Shared = new (Mem) Report{};
  Paths = &PathsOfRun;
  Planned = &Faults;
  int In = MemFile("stdin", Stdin), Out = MemFile("stdout", ""), Err = MemFile("stderr", "");
  pid_t Pid = fork();
  if (Pid == 0) RunChild(Main, Args, Dir, In, Out, Err);
  int WaitStatus = 0;
  waitpid(Pid, &WaitStatus, 0);
  Paths = nullptr;  // the run is over: the calls are the test program's own again
  Outcome O;
  O.Status = WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : -1;
  O.Stdout = ReadAll(Out);
  O.Stderr = ReadAll(Err);
  O.OutputStored = Shared->OutputStored;
  O.Fired.assign(Shared->Fired, Shared->Fired + Faults.size());
  for (int C = 0; C < CallKinds; ++C)
    for (int T = 0; T < TargetKinds; ++T) O.Calls[C][T] = Shared->Calls[C][T];
  close(In);
  close(Out);
  close(Err);
  munmap(Mem, sizeof(Report));
  return O;
}

uint32_t StampValue(const std::string& Name) {
  std::ifstream In("/proc/self/exe", std::ios::binary);
  std::string Image((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  std::string Tag = std::string("KEVA-LENGTH-STAMP:") + Name;
  Tag.resize(32, '\0');
  size_t At = Image.find(Tag);
  if (At == std::string::npos || Image.find(Tag, At + 1) != std::string::npos)
    throw std::runtime_error("length stamp " + Name + " not found once");
  uint32_t V = 0;
  for (int I = 3; I >= 0; --I) V = V << 8 | static_cast<uint8_t>(Image[At + 32 + I]);
  return V;
}

bool HasTemporaryFiles(const std::string& Folder) {
  for (const auto& E : std::filesystem::directory_iterator(Folder))
    if (E.path().filename().string().rfind(".keva", 0) == 0) return true;
  return false;
}

std::string BlankPlace(const std::string& Line) {
  // " at " and four hexadecimal digits, ':', four more, '.'.
  auto IsPlace = [&](size_t At) {
    if (Line.compare(At, 4, " at ") != 0 || At + 14 > Line.size() || Line[At + 8] != ':' ||
        Line[At + 13] != '.')
      return false;
    for (size_t I : {4, 5, 6, 7, 9, 10, 11, 12})
      if (!isdigit(static_cast<unsigned char>(Line[At + I])) &&
          (Line[At + I] < 'A' || Line[At + I] > 'F'))
        return false;
    return true;
  };
  std::string Out = Line;
  for (size_t At = 0; At + 14 <= Out.size(); ++At)
    if (IsPlace(At)) Out.replace(At + 4, 9, "XXXX:XXXX");
  return Out;
}

std::string RunTimeError(int Code) {
  char Line[64];
  snprintf(Line, sizeof Line, "Runtime error %03d at XXXX:XXXX.\r\n", Code);
  return Line;
}

}  // namespace faults

std::string faults::ThisProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").filename().string();
}
