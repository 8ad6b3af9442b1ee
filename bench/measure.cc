// measure [-k KEY] [-o RESULT] PROGRAM ARG...: runs PROGRAM with the given
// standard streams and writes one line, "seconds peak-RSS-KiB status", to
// RESULT (appended) or to standard error. The clock runs from just before the
// fork to the child's end.
//
// The peak RSS is the larger of the kernel's high-water mark (wait4) and the
// resident size counted page by page (smaps_rollup) when the child exits. The
// kernel keeps its counters per CPU and folds them in batches, so the mark
// alone reads 0 for a program of a few pages; to take the exact count the
// child is traced and held at its exit. Nothing else of the run is traced.
//
// -k KEY types KEY into the controlling terminal (TIOCSTI) before the start,
// echo off, so that a program that waits for a key press finds it waiting and
// the wait is not timed. The terminal settings are put back afterwards.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

double Now() {
  struct timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

/// Types Key on the terminal of Fd with echo off; Saved receives the settings.
bool TypeAhead(int Fd, char Key, struct termios* Saved) {
  if (tcgetattr(Fd, Saved) != 0) return false;
  struct termios Quiet = *Saved;
  Quiet.c_lflag &= ~(ECHO | ECHONL);
  return tcsetattr(Fd, TCSANOW, &Quiet) == 0 && ioctl(Fd, TIOCSTI, &Key) == 0;
}

/// The value in KiB of the line "Field: N kB" of a /proc file, or 0.
long ProcField(pid_t Pid, const char* File, const char* Field) {
  char Path[64];
  snprintf(Path, sizeof Path, "/proc/%d/%s", int(Pid), File);
  FILE* F = fopen(Path, "r");
  if (!F) return 0;
  char Line[256];
  long Value = 0;
  size_t N = strlen(Field);
  while (fgets(Line, sizeof Line, F))
    if (strncmp(Line, Field, N) == 0 && Line[N] == ':') Value = atol(Line + N + 1);
  fclose(F);
  return Value;
}

void RunChild(char** Argv) {
  ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  raise(SIGSTOP);  // the parent sets the trace options, then lets it go on
  execvp(Argv[0], Argv);
  perror(Argv[0]);
  _exit(127);
}

/// Follows the traced child to its end; ExitRss receives its resident KiB
/// counted at the exit stop.
int FollowChild(pid_t Child, struct rusage* Usage, long* ExitRss) {
  int Status = 0;
  for (;;) {
    if (wait4(Child, &Status, 0, Usage) < 0) continue;
    if (WIFEXITED(Status) || WIFSIGNALED(Status)) return Status;
    int Sig = WSTOPSIG(Status);
    int Pass = 0;
    if (Sig == SIGSTOP && !*ExitRss) {
      ptrace(PTRACE_SETOPTIONS, Child, nullptr,
             (void*)(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL));
    } else if (Sig == SIGTRAP && (Status >> 16) == PTRACE_EVENT_EXIT) {
      *ExitRss = ProcField(Child, "smaps_rollup", "Rss");
      if (!*ExitRss) *ExitRss = -1;
    } else if (!(Sig == SIGTRAP && (Status >> 16) == PTRACE_EVENT_EXEC)) {
      Pass = Sig;  // a signal of the program's own: deliver it
    }
    ptrace(PTRACE_CONT, Child, nullptr, (void*)(long)Pass);
  }
}

int Usage() {
  fputs("usage: measure [-k KEY] [-o RESULT] PROGRAM ARG...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* Key = nullptr;
  const char* Result = nullptr;
  int Opt;
  while ((Opt = getopt(argc, argv, "+k:o:")) != -1) {
    if (Opt == 'k')
      Key = optarg;
    else if (Opt == 'o')
      Result = optarg;
    else
      return Usage();
  }
  if (optind >= argc) return Usage();

  struct termios Saved;
  bool Typed = Key && Key[0] && TypeAhead(STDIN_FILENO, Key[0], &Saved);
  if (Key && !Typed) {
    perror("measure: typing the key");
    return 2;
  }
  double Start = Now();
  pid_t Child = fork();
  if (Child < 0) {
    perror("measure: fork");
    return 2;
  }
  if (Child == 0) RunChild(argv + optind);
  struct rusage Use;
  long ExitRss = 0;
  int Status = FollowChild(Child, &Use, &ExitRss);
  double Seconds = Now() - Start;
  if (Typed) tcsetattr(STDIN_FILENO, TCSANOW, &Saved);

  int Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  long Peak = Use.ru_maxrss > ExitRss ? Use.ru_maxrss : ExitRss;
  FILE* Out = Result ? fopen(Result, "a") : stderr;
  if (!Out) {
    perror(Result);
    return 2;
  }
  fprintf(Out, "%.6f %ld %d\n", Seconds, Peak, Code);
  if (Out != stderr) fclose(Out);
  return 0;
}
