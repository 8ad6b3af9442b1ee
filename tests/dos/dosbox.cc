#include "tests/dos/dosbox.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace dosbox {
namespace {

namespace fs = std::filesystem;

constexpr int Rows = 25, Cols = 80;

std::string MakeTempDir(const std::string& Stem) {
  std::string Template = (fs::temp_directory_path() / (Stem + "-XXXXXX")).string();
  if (!mkdtemp(Template.data())) throw std::runtime_error("mkdtemp failed for " + Template);
  return Template;
}

// The settings of one run; nothing of the user's own dosbox.conf is read.
std::string Config(const Options& O, const fs::path& Result) {
  std::ostringstream C;
  C << "[sdl]\noutput=surface\n"
       "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
       "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
       "[midi]\nmpu401=none\nmididevice=none\n"
    << "[cpu]\ncore=normal\ncycles=" << (O.Cycles == "max" ? "max" : "fixed " + O.Cycles) << "\n"
    << "[autoexec]\n@echo off\n"
    << "mount c \"" << O.Drive << "\"\n"
    << "mount d \"" << KEVA_DOS_TEST_DIR << "\"\n"
    << "mount e \"" << Result.string() << "\"\n"
    << "c:\ncls\n";
  if (!O.Keys.empty()) C << "D:\\TYPEKEYS.EXE " << O.Keys << "\n";
  C << "D:\\RUNEXIT.EXE E:\\EXIT.TXT " << (O.OutputToFile ? ">E:\\OUTPUT.BIN " : "") << "C:\\";
  for (size_t I = 0; I < O.Command.size(); ++I) C << (I ? " " : "") << O.Command[I];
  C << "\nD:\\SAVESCRN.EXE E:\\SCREEN.TXT\nexit\n";
  return C.str();
}

// Runs DOSBox on Conf with its output in Log; false if it had to be killed.
bool RunDosBox(const fs::path& Conf, const fs::path& Home, const fs::path& Log,
               std::chrono::seconds Timeout) {
  pid_t Pid = fork();
  if (Pid == 0) {
    setpgid(0, 0);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("HOME", Home.c_str(), 1);
    FILE* Out = freopen(Log.c_str(), "w", stdout);
    if (Out) dup2(fileno(Out), 2);
    execl(KEVA_DOSBOX, "dosbox", "-conf", Conf.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  auto Deadline = std::chrono::steady_clock::now() + Timeout;
  int Status;
  while (waitpid(Pid, &Status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > Deadline) {
      kill(-Pid, SIGKILL);
      kill(Pid, SIGKILL);
      waitpid(Pid, &Status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void ReadExit(const std::string& Text, Result& R) {
  std::istringstream In(Text);
  std::string Line;
  std::getline(In, Line);
  std::istringstream Head(Line);
  std::string First;
  Head >> First;
  if (First == "ERROR")
    Head >> R.StartError;
  else if (!First.empty())
    R.ExitCode = std::stoi(First), Head >> R.HowEnded >> R.Folder;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    R.StampCalls.push_back(Line);
  }
}

void ReadScreen(const std::string& Text, Result& R) {
  std::istringstream In(Text);
  std::string Line;
  for (int Row = 0; Row < Rows && std::getline(In, Line); ++Row) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    R.Screen.push_back(Line);
  }
  In >> R.CursorX >> R.CursorY;
}

}  // namespace

std::string Result::Row(int N) const {
  if (N < 1 || N > static_cast<int>(Screen.size())) return "";
  std::string Line = Screen[N - 1];
  Line.erase(Line.find_last_not_of(' ') + 1);
  return Line;
}

std::string Result::Text() const {
  std::string All;
  int Last = static_cast<int>(Screen.size());
  while (Last > 0 && Row(Last).empty()) --Last;
  for (int N = 1; N <= Last; ++N) All += Row(N) + (N < Last ? "\n" : "");
  return All;
}

std::ostream& operator<<(std::ostream& Out, const Result& R) {
  Out << "\nexit code " << R.ExitCode << " (ended " << R.HowEnded << ", start error "
      << R.StartError << ")" << (R.TimedOut ? ", timed out" : "") << ", cursor at " << R.CursorX
      << "," << R.CursorY << "\n";
  std::string Frame(Cols, '-');
  Out << "   +" << Frame << "+\n";
  for (int N = 1; N <= static_cast<int>(R.Screen.size()); ++N) {
    std::string Line = R.Screen[N - 1];
    Line.resize(Cols, ' ');
    Out << (N < 10 ? "  " : " ") << N << "|" << Line << "|\n";
  }
  return Out << "   +" << Frame << "+\nDOSBox said:\n" << R.Log;
}

// The drives made so far, removed with everything in them as the test
// program ends (each test runs as a program of its own).
struct Drives {
  std::vector<std::string> Made;
  ~Drives() {
    for (const std::string& D : Made) {
      std::error_code Ignored;
      fs::remove_all(D, Ignored);
    }
  }
};

std::string NewDrive() {
  static Drives All;
  All.Made.push_back(MakeTempDir("keva-dos-c"));
  return All.Made.back();
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

std::vector<std::string> FilesIn(const std::string& Drive) {
  std::vector<std::string> Names;
  for (const auto& E : fs::recursive_directory_iterator(Drive))
    if (E.is_regular_file()) Names.push_back(fs::relative(E.path(), Drive).string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

Result Run(const Options& O) {
  fs::path Dir = MakeTempDir("keva-dosbox");
  fs::path ResultDir = Dir / "result", Home = Dir / "home";
  fs::create_directories(ResultDir);
  fs::create_directories(Home);
  std::ofstream(Dir / "dosbox.conf") << Config(O, ResultDir);
  Result R;
  R.TimedOut = !RunDosBox(Dir / "dosbox.conf", Home, Dir / "dosbox.log", O.Timeout);
  R.Log = ReadFile((Dir / "dosbox.log").string());
  // DOS names are upper case, and DOSBox makes the host files under them.
  ReadExit(ReadFile((ResultDir / "EXIT.TXT").string()), R);
  ReadScreen(ReadFile((ResultDir / "SCREEN.TXT").string()), R);
  R.Output = ReadFile((ResultDir / "OUTPUT.BIN").string());
  fs::remove_all(Dir);
  return R;
}

}  // namespace dosbox
