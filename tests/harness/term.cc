#include "tests/harness/term.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <sstream>

extern char** environ;

namespace term {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int ReapPollMillis = 10;   // how soon the end of a running child is noticed
constexpr Millis DrainGrace{2000};   // a process left behind may hold the streams open
constexpr Millis TypeTimeout{5000};  // a child that reads no input at all

// What the child reports through the exec pipe when it cannot start.
struct StartError {
  int Step;
  int Errno;
};
const char* const StepNames[] = {"setsid", "TIOCSCTTY", "dup2", "chdir", "exec"};

std::string Utf8(uint32_t C) {
  std::string S;
  if (C < 0x80) {
    S += static_cast<char>(C);
  } else if (C < 0x800) {
    S += static_cast<char>(0xC0 | C >> 6);
    S += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    S += static_cast<char>(0xE0 | C >> 12);
    S += static_cast<char>(0x80 | (C >> 6 & 0x3F));
    S += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    S += static_cast<char>(0xF0 | C >> 18);
    S += static_cast<char>(0x80 | (C >> 12 & 0x3F));
    S += static_cast<char>(0x80 | (C >> 6 & 0x3F));
    S += static_cast<char>(0x80 | (C & 0x3F));
  }
  return S;
}

// Bytes as a readable C-like literal, for failure messages.
std::string Escaped(const std::string& Bytes, size_t Max = 400) {
  std::string S;
  for (size_t I = 0; I < Bytes.size() && I < Max; ++I) {
    unsigned char C = static_cast<unsigned char>(Bytes[I]);
    char Hex[8];
    if (C == '\n') {
      S += "\\n";
    } else if (C == '\r') {
      S += "\\r";
    } else if (C == '\\') {
      S += "\\\\";
    } else if (C < 32 || C >= 127) {
      snprintf(Hex, sizeof Hex, "\\x%02x", C);
      S += Hex;
    } else {
      S += static_cast<char>(C);
    }
  }
  if (Bytes.size() > Max) S += "... (" + std::to_string(Bytes.size()) + " bytes)";
  return S;
}

std::string ModesOf(int Fd) {
  struct termios T;
  if (Fd < 0 || tcgetattr(Fd, &T) != 0) return "";
  char Buf[16];
  snprintf(Buf, sizeof Buf, "%lx", static_cast<unsigned long>(T.c_iflag));
  std::string S = Buf;
  for (tcflag_t F : {T.c_oflag, T.c_cflag, T.c_lflag}) {
    snprintf(Buf, sizeof Buf, ":%lx", static_cast<unsigned long>(F));
    S += Buf;
  }
  for (cc_t C : T.c_cc) {
    snprintf(Buf, sizeof Buf, ":%x", static_cast<unsigned>(C));
    S += Buf;
  }
  return S;
}

// The child's environment: ours, with TERM for the emulator, without our own
// screen size, and with the test's changes.
std::vector<std::string> ChildEnv(const std::vector<std::string>& Changes) {
  std::vector<std::string> Env;
  for (char** E = environ; *E; ++E) Env.push_back(*E);
  auto Put = [&Env](const std::string& Entry) {
    std::string Name = Entry.substr(0, Entry.find('='));
    std::erase_if(
        Env, [&](const std::string& E) { return E.compare(0, Name.size() + 1, Name + "=") == 0; });
    if (Entry.find('=') != std::string::npos) Env.push_back(Entry);
  };
  Put("LINES");
  Put("COLUMNS");
  Put("TERM=xterm");
  for (const std::string& Change : Changes) Put(Change);
  return Env;
}

std::vector<char*> CStrings(std::vector<std::string>& Strings) {
  std::vector<char*> P;
  for (std::string& S : Strings) P.push_back(S.data());
  P.push_back(nullptr);
  return P;
}

void SetNonBlocking(int Fd) {
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
}

void CloseFd(int& Fd) {
  if (Fd >= 0) close(Fd);
  Fd = -1;
}

}  // namespace

struct Session::State {
  Options Opt;
  pid_t Pid = -1;
  int Master = -1;
  int Slave = -1;  // held until the child ends, so that the end of output is an EIO
  int OutFd = -1;
  int ErrFd = -1;
  bool Reaped = false;
  bool PtyDone = false;  // every byte the child wrote to the terminal has been read
  bool Paused = false;
  Status Result;
  std::string Pending;  // read from the terminal, not yet shown on the screen
  std::string ToChild;  // keys and the emulator's answers, not yet written
  std::string Out, Err;
  std::string StartModes;
  VTerm* Vt = nullptr;
  VTermScreen* Screen = nullptr;

  void Fail(Where W, const std::string& What) const;
  void Start(Where W);
  bool OpenTerminal(Where W);
  int StandardInput(Where W);
  [[noreturn]] void RunChild(int In, int Out, int Err, int ExecPipe, char** Argv, char** Env);
  void AwaitExec(int ExecPipe, Where W);
  void Reap();
  void Show(size_t Len);
  void Flush();
  bool Round(Clock::time_point Until, bool Hold);
  bool ReadAll(int& Fd, std::string& Into);
  /// Nothing more can come: the child has ended and its streams are read (all
  /// but the terminal while it is paused).
  bool Idle() const { return Reaped && OutFd < 0 && ErrFd < 0 && (PtyDone || Paused); }
  void Kill();
};

void Session::State::Fail(Where W, const std::string& What) const {
  std::string Msg = What + "\n";
  Msg += "child " + (Opt.Argv.empty() ? std::string("(none)") : Opt.Argv[0]);
  Msg += ", " + (Reaped ? ::testing::PrintToString(Result) : std::string("running"));
  if (Paused) Msg += ", terminal paused with " + std::to_string(Pending.size()) + " bytes unshown";
  Msg += "\n";
  Msg += "stdout: \"" + Escaped(Out) + "\"\nstderr: \"" + Escaped(Err) + "\"\n";
  ADD_FAILURE_AT(W.file_name(), static_cast<int>(W.line())) << Msg;
}

// The pty, sized like the screen; the child's settings are compared with the
// ones it has now.
bool Session::State::OpenTerminal(Where W) {
  struct winsize Size = {};
  Size.ws_row = static_cast<unsigned short>(Opt.Rows);
  Size.ws_col = static_cast<unsigned short>(Opt.Cols);
  if (openpty(&Master, &Slave, nullptr, nullptr, &Size) != 0) {
    Fail(W, std::string("openpty: ") + strerror(errno));
    return false;
  }
  fcntl(Master, F_SETFD, FD_CLOEXEC);
  fcntl(Slave, F_SETFD, FD_CLOEXEC);
  SetNonBlocking(Master);
  StartModes = ModesOf(Master);
  return true;
}

// What the child reads as standard input: the given bytes, the given file, the
// terminal, or without one nothing.
int Session::State::StandardInput(Where W) {
  int In = -1;
  if (Opt.Stdin) {
    In = memfd_create("stdin", MFD_CLOEXEC);
    ssize_t Want = static_cast<ssize_t>(Opt.Stdin->size());
    if (In < 0 || write(In, Opt.Stdin->data(), Opt.Stdin->size()) != Want)
      Fail(W, std::string("cannot store the standard input: ") + strerror(errno));
    lseek(In, 0, SEEK_SET);
  } else if (!Opt.StdinFile.empty()) {
    In = open(Opt.StdinFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (In < 0) Fail(W, "cannot open " + Opt.StdinFile + ": " + strerror(errno));
  }
  if (In < 0) In = Opt.NoTty ? open("/dev/null", O_RDONLY | O_CLOEXEC) : Slave;
  return In;
}

// In the child after fork: only plain system calls from here to exec. A step
// that fails is reported through ExecPipe.
[[noreturn]] void Session::State::RunChild(int In, int Out, int Err, int ExecPipe, char** Argv,
                                           char** Env) {
  auto Report = [ExecPipe](int Step) {
    StartError E = {Step, errno};
    ssize_t N = write(ExecPipe, &E, sizeof E);
    (void)N;
    _exit(127);
  };
  if (setsid() < 0) Report(0);
  if (!Opt.NoTty && ioctl(Slave, TIOCSCTTY, 0) != 0) Report(1);
  if (dup2(In, 0) < 0 || dup2(Out, 1) < 0 || dup2(Err, 2) < 0) Report(2);
  if (!Opt.Dir.empty() && chdir(Opt.Dir.c_str()) != 0) Report(3);
  for (int Sig = 1; Sig < NSIG; ++Sig) signal(Sig, SIG_DFL);
  sigset_t None;
  sigemptyset(&None);
  sigprocmask(SIG_SETMASK, &None, nullptr);
  execvpe(Argv[0], Argv, Env);
  Report(4);
  _exit(127);
}

// The exec pipe closes at exec: from then on the child is in its own session
// on the terminal, so a Ctrl-C typed at once reaches it.
void Session::State::AwaitExec(int ExecPipe, Where W) {
  StartError E;
  ssize_t N;
  do N = read(ExecPipe, &E, sizeof E);
  while (N < 0 && errno == EINTR);
  close(ExecPipe);
  if (N != static_cast<ssize_t>(sizeof E)) return;
  while (!Reaped) {
    Reap();
    usleep(1000);
  }
  Fail(W, "cannot start " + Opt.Argv[0] + ": " + StepNames[E.Step] + ": " + strerror(E.Errno));
}

void Session::State::Start(Where W) {
  Reaped = PtyDone = true;  // until a child runs
  if (Opt.Argv.empty()) {
    Result = Exited(127);
    return Fail(W, "no program to run: Options::Argv is empty");
  }
  std::vector<std::string> Env = ChildEnv(Opt.Env), Args = Opt.Argv;
  std::vector<char*> EnvP = CStrings(Env), ArgP = CStrings(Args);
  if (!Opt.NoTty && !OpenTerminal(W)) return;
  int OutP[2], ErrP[2], ExecP[2];
  if (pipe2(OutP, O_CLOEXEC) != 0 || pipe2(ErrP, O_CLOEXEC) != 0 || pipe2(ExecP, O_CLOEXEC) != 0)
    return Fail(W, std::string("pipe: ") + strerror(errno));
  int In = StandardInput(W);
  Pid = fork();
  if (Pid == 0) RunChild(In, OutP[1], ErrP[1], ExecP[1], ArgP.data(), EnvP.data());
  close(OutP[1]);
  close(ErrP[1]);
  close(ExecP[1]);
  if (In != Slave) close(In);
  OutFd = OutP[0];
  ErrFd = ErrP[0];
  SetNonBlocking(OutFd);
  SetNonBlocking(ErrFd);
  if (Pid < 0) {
    close(ExecP[0]);
    return Fail(W, std::string("fork: ") + strerror(errno));
  }
  Reaped = false;
  PtyDone = Opt.NoTty;
  AwaitExec(ExecP[0], W);
}

void Session::State::Reap() {
  if (Reaped || Pid <= 0) return;
  int WStatus;
  pid_t R = waitpid(Pid, &WStatus, WNOHANG);
  if (R != Pid) return;
  Reaped = true;
  if (WIFEXITED(WStatus)) Result = Exited(WEXITSTATUS(WStatus));
  if (WIFSIGNALED(WStatus)) Result = KilledBy(WTERMSIG(WStatus));
  // Once no slave is open, reading the master gives the rest, then EIO.
  CloseFd(Slave);
  ToChild.clear();
}

void Session::State::Kill() {
  if (Pid <= 0) return;
  kill(-Pid, SIGKILL);  // the child leads its own process group, with what it started
  if (!Reaped) kill(Pid, SIGKILL);
  while (!Reaped) {
    int WStatus;
    pid_t R = waitpid(Pid, &WStatus, 0);
    if (R < 0 && errno == EINTR) continue;
    Reaped = true;
    CloseFd(Slave);
    if (R == Pid)
      Result = WIFEXITED(WStatus) ? Exited(WEXITSTATUS(WStatus)) : KilledBy(WTERMSIG(WStatus));
  }
}

// Feeds the first Len pending bytes to the emulator; its answers (the cursor
// report) go back to the child.
void Session::State::Show(size_t Len) {
  Len = std::min(Len, Pending.size());
  if (Len == 0) return;
  if (Opt.Latin1) {
    std::string Wide;
    for (size_t I = 0; I < Len; ++I) Wide += Utf8(static_cast<unsigned char>(Pending[I]));
    vterm_input_write(Vt, Wide.data(), Wide.size());
  } else {
    vterm_input_write(Vt, Pending.data(), Len);
  }
  Pending.erase(0, Len);
  Flush();
}

void Session::State::Flush() {
  while (!ToChild.empty() && Master >= 0 && !Reaped) {
    ssize_t N = write(Master, ToChild.data(), ToChild.size());
    if (N > 0) {
      ToChild.erase(0, static_cast<size_t>(N));
    } else if (N < 0 && errno != EINTR) {
      if (errno != EAGAIN) ToChild.clear();
      return;
    }
  }
}

// Reads Fd until it has nothing more for now; true when it gave bytes.
bool Session::State::ReadAll(int& Fd, std::string& Into) {
  bool Got = false;
  char Buf[65536];
  for (;;) {
    ssize_t N = read(Fd, Buf, sizeof Buf);
    if (N > 0) {
      Into.append(Buf, static_cast<size_t>(N));
      Got = true;
    } else if (N < 0 && errno == EINTR) {
      continue;
    } else {
      if (N == 0 || errno != EAGAIN) {
        if (Fd == Master)
          PtyDone = true;  // EIO: no slave left and nothing more
        else
          CloseFd(Fd);
      }
      return Got;
    }
  }
}

// One round: waits until Until at most for output, reads it and, unless the
// terminal is paused or Hold is set, shows it. True when some output came.
bool Session::State::Round(Clock::time_point Until, bool Hold) {
  Reap();
  pollfd Fds[3];
  int NFds = 0;
  bool ReadPty = Master >= 0 && !PtyDone && (!Paused || Hold);
  if (ReadPty || (Master >= 0 && !ToChild.empty() && !Reaped))
    Fds[NFds++] = {Master,
                   static_cast<short>((ReadPty ? POLLIN : 0) | (ToChild.empty() ? 0 : POLLOUT)), 0};
  if (OutFd >= 0) Fds[NFds++] = {OutFd, POLLIN, 0};
  if (ErrFd >= 0) Fds[NFds++] = {ErrFd, POLLIN, 0};
  auto Left = std::chrono::duration_cast<Millis>(Until - Clock::now()).count();
  int Wait = static_cast<int>(std::clamp<long long>(Left, 0, 1000));
  if (!Reaped) Wait = std::min(Wait, ReapPollMillis);
  if (NFds == 0 && Reaped) return false;
  if (poll(Fds, static_cast<nfds_t>(NFds), Wait) <= 0) return false;
  bool Got = false;
  for (int I = 0; I < NFds; ++I) {
    if (Fds[I].revents == 0) continue;
    if (Fds[I].fd == Master) {
      if (Fds[I].revents & POLLOUT) Flush();
      if (ReadPty && (Fds[I].revents & ~POLLOUT)) Got |= ReadAll(Master, Pending);
    } else {
      Got |= ReadAll(Fds[I].fd == OutFd ? OutFd : ErrFd, Fds[I].fd == OutFd ? Out : Err);
    }
  }
  if (!Paused && !Hold) Show(Pending.size());
  return Got;
}

// Status --------------------------------------------------------------------

Status Exited(int Code) {
  return Status{Code, 0, false};
}

Status KilledBy(int Signal) {
  return Status{-1, Signal, false};
}

bool operator==(const Status& A, const Status& B) {
  return A.Code == B.Code && A.Signal == B.Signal && A.TimedOut == B.TimedOut;
}

std::ostream& operator<<(std::ostream& Out, const Status& S) {
  if (S.TimedOut) Out << "timed out, then ";
  if (S.Signal) return Out << "killed by signal " << S.Signal << " (" << strsignal(S.Signal) << ")";
  if (S.Code >= 0) return Out << "exit " << S.Code;
  return Out << "not ended";
}

bool operator==(const Pos& A, const Pos& B) {
  return A.Row == B.Row && A.Col == B.Col;
}

std::ostream& operator<<(std::ostream& Out, const Pos& P) {
  return Out << "row " << P.Row << ", col " << P.Col;
}

std::vector<std::string> Shell(const std::string& Script) {
  return {"/bin/sh", "-c", Script};
}

// Session -------------------------------------------------------------------

namespace {

void Answer(const char* Bytes, size_t Len, void* User) {
  static_cast<std::string*>(User)->append(Bytes, Len);
}

}  // namespace

Session::Session(Options O, Where W) : S(std::make_unique<State>()) {
  S->Opt = std::move(O);
  S->Vt = vterm_new(S->Opt.Rows, S->Opt.Cols);
  vterm_set_utf8(S->Vt, 1);
  vterm_output_set_callback(S->Vt, Answer, &S->ToChild);
  S->Screen = vterm_obtain_screen(S->Vt);
  vterm_screen_reset(S->Screen, 1);
  S->Start(W);
}

Session::~Session() {
  S->Kill();
  CloseFd(S->Master);
  CloseFd(S->Slave);
  CloseFd(S->OutFd);
  CloseFd(S->ErrFd);
  vterm_free(S->Vt);
}

void Session::Type(std::string_view Keys, Where W) {
  if (S->Master < 0) return S->Fail(W, "cannot type: the child has no terminal");
  if (S->Reaped)
    return S->Fail(
        W, "cannot type \"" + Escaped(std::string(Keys)) + "\": the child has ended\n" + Dump());
  S->ToChild.append(Keys);
  S->Flush();
  auto Until = Clock::now() + TypeTimeout;
  while (!S->ToChild.empty() && !S->Reaped && Clock::now() < Until) S->Round(Until, false);
  if (!S->ToChild.empty())
    S->Fail(W, "the child did not take the keys \"" + Escaped(S->ToChild) + "\"\n" + Dump());
}

void Session::Signal(int Sig) {
  S->Reap();
  if (!S->Reaped) kill(S->Pid, Sig);
}

bool Session::WaitFor(std::string_view Text, Millis Timeout, Where W) {
  auto Until = Clock::now() + Timeout;
  for (;;) {
    std::string Screen;
    for (const std::string& L : Lines()) Screen += L + "\n";
    if (Screen.find(Text) != std::string::npos) return true;
    std::string Why;
    if (S->Paused)
      Why = "the terminal is paused";
    else if (S->Reaped && S->PtyDone)
      Why = "the child ended";
    else if (Clock::now() >= Until)
      Why = "timed out after " + std::to_string(Timeout.count()) + " ms";
    if (!Why.empty()) {
      S->Fail(W, "the screen does not show \"" + Escaped(std::string(Text)) + "\": " + Why + "\n" +
                     Dump());
      return false;
    }
    S->Round(Until, false);
  }
}

Status Session::Wait(Millis Timeout, Where W) {
  auto Until = Clock::now() + Timeout;
  while (!S->Reaped && Clock::now() < Until) S->Round(Until, false);
  if (!S->Reaped) {
    S->Kill();
    S->Result.TimedOut = true;
    S->Fail(W, "the child did not end within " + std::to_string(Timeout.count()) +
                   " ms and was killed\n" + Dump());
  }
  auto Grace = std::min(Until, Clock::now() + DrainGrace);
  while (!S->Idle() && Clock::now() < Grace) S->Round(Grace, false);
  return S->Result;
}

bool Session::FeedUntil(std::string_view Bytes, Millis Timeout, Where W) {
  auto Until = Clock::now() + Timeout;
  for (;;) {
    size_t At = S->Pending.find(Bytes);
    if (At != std::string::npos) {
      S->Show(At + Bytes.size());
      S->Paused = true;
      return true;
    }
    // Show all but a tail that may begin Bytes, so cursor requests before it get answered.
    size_t Keep = std::min(Bytes.size() - 1, S->Pending.size());
    while (Keep > 0 &&
           S->Pending.compare(S->Pending.size() - Keep, Keep, Bytes.substr(0, Keep)) != 0)
      --Keep;
    S->Show(S->Pending.size() - Keep);
    std::string Why;
    if (S->PtyDone)
      Why = "the output ended";
    else if (Clock::now() >= Until)
      Why = "timed out after " + std::to_string(Timeout.count()) + " ms";
    if (!Why.empty()) {
      S->Show(S->Pending.size());
      S->Paused = true;
      S->Fail(W, "the output does not contain \"" + Escaped(std::string(Bytes)) + "\": " + Why +
                     "\n" + Dump());
      return false;
    }
    S->Round(Until, true);
  }
}

void Session::Pause() {
  S->Paused = true;
}

void Session::Resume() {
  S->Paused = false;
  S->Show(S->Pending.size());
}

void Session::Pump(Millis Timeout) {
  auto Until = Clock::now() + Timeout;
  while (!S->Round(Until, false) && Clock::now() < Until && !S->Idle()) {
  }
}

int Session::Rows() const {
  return S->Opt.Rows;
}

int Session::Cols() const {
  return S->Opt.Cols;
}

std::string Session::At(int Row, int Col, int Len) const {
  std::string Text;
  if (Row < 1 || Row > Rows()) return Text;
  for (int C = Col; C < Col + Len && C <= Cols(); ++C) {
    if (C < 1) continue;
    VTermScreenCell Cell;
    vterm_screen_get_cell(S->Screen, VTermPos{Row - 1, C - 1}, &Cell);
    if (Cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide character
    if (Cell.chars[0] == 0) Text += ' ';
    for (int I = 0; I < VTERM_MAX_CHARS_PER_CELL && Cell.chars[I]; ++I) Text += Utf8(Cell.chars[I]);
  }
  return Text;
}

std::string Session::Line(int Row) const {
  return At(Row, 1, Cols());
}

std::string Session::Trimmed(int Row) const {
  std::string L = Line(Row);
  L.erase(L.find_last_not_of(' ') + 1);
  return L;
}

std::string Session::LineLatin1(int Row) const {
  std::string Text;
  if (Row < 1 || Row > Rows()) return Text;
  for (int C = 0; C < Cols(); ++C) {
    VTermScreenCell Cell;
    vterm_screen_get_cell(S->Screen, VTermPos{Row - 1, C}, &Cell);
    uint32_t Ch = Cell.chars[0];
    if (Ch == static_cast<uint32_t>(-1)) continue;
    Text += Ch == 0 ? ' ' : Ch < 256 ? static_cast<char>(Ch) : '?';
  }
  return Text;
}

std::vector<std::string> Session::Lines() const {
  std::vector<std::string> All;
  for (int R = 1; R <= Rows(); ++R) All.push_back(Line(R));
  return All;
}

std::string Session::Text() const {
  std::string All, Blank;
  for (int R = 1; R <= Rows(); ++R) {
    std::string L = Trimmed(R);
    if (L.empty()) {
      Blank += "\n";
      continue;
    }
    if (!All.empty()) All += "\n";
    All += Blank + L;
    Blank.clear();
  }
  return All;
}

Pos Session::Cursor() const {
  VTermPos P;
  vterm_state_get_cursorpos(vterm_obtain_state(S->Vt), &P);
  return Pos{P.row + 1, P.col + 1};
}

std::string Session::Dump() const {
  std::ostringstream Out;
  Out << "screen " << Rows() << "x" << Cols() << ", cursor at " << Cursor() << ":\n";
  std::string Rule = "    +" + std::string(static_cast<size_t>(Cols()), '-') + "+\n";
  Out << Rule;
  for (int R = 1; R <= Rows(); ++R) {
    char Num[16];
    snprintf(Num, sizeof Num, "%3d ", R);
    Out << Num << '|' << Line(R) << '|' << (R == Cursor().Row ? " <" : "") << '\n';
  }
  Out << Rule;
  return Out.str();
}

const std::string& Session::Stdout() const {
  return S->Out;
}

const std::string& Session::Stderr() const {
  return S->Err;
}

std::string Session::Modes() const {
  return ModesOf(S->Master);
}

const std::string& Session::StartModes() const {
  return S->StartModes;
}

pid_t Session::Pid() const {
  return S->Pid;
}

}  // namespace term
