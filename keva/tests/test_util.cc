#include "keva/tests/test_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace keva::test {

Bytes CompressBytes(const Bytes& in, const LevelParams& params, const std::string& name,
                    CompressResult* result, const RecordOptions& record) {
  FILE* src = tmpfile();
  FILE* dst = tmpfile();
  if (!in.empty()) fwrite(in.data(), 1, in.size(), src);  // data() may be null when empty
  rewind(src);
  CompressResult r = Compress(src, in.size(), name, dst, params, record);
  EXPECT_TRUE(r.ok) << r.error;
  Bytes out(size_t(ftell(dst)));
  rewind(dst);
  if (!out.empty()) {
    EXPECT_EQ(fread(out.data(), 1, out.size(), dst), out.size());
  }
  fclose(src);
  fclose(dst);
  if (result) *result = r;
  return out;
}

Decoded DecodeBytes(const Bytes& kv, DecodeFn decode) {
  Decoded d;
  FILE* src = tmpfile();
  FILE* dst = tmpfile();
  if (!kv.empty()) fwrite(kv.data(), 1, kv.size(), src);
  rewind(src);
  ByteReader in;
  InitReader(in, src);
  d.status = ReadHeader(in, &d.header);
  if (d.status == HeaderStatus::Ok) {
    ByteWriter out;
    InitWriter(out, dst);
    d.result = decode(in, d.header, out, nullptr);
    EXPECT_TRUE(Flush(out));
    d.consumed = Consumed(in);
    d.lastBytes.resize(LookBackBytes);
    d.lastBytes.resize(LastBytes(in, d.lastBytes.data(), LookBackBytes));
    if (d.result.complete) d.tail = JudgeTail(in, d.header, out.check);
    d.out.resize(size_t(ftell(dst)));
    rewind(dst);
    if (!d.out.empty()) {
      EXPECT_EQ(fread(d.out.data(), 1, d.out.size(), dst), d.out.size());
    }
  }
  fclose(src);
  fclose(dst);
  return d;
}

Bytes MakeKeva(uint32_t origSize, uint8_t minLen, const Bytes& stream, const std::string& name) {
  Bytes kv = EncodeHeader(Header{origSize, name, minLen});
  kv.insert(kv.end(), stream.begin(), stream.end());
  return kv;
}

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

Bytes TextBytes(size_t n, uint32_t seed) {
  static const char* const Words[] = {"the",     "window", "holds", "newest",    "bytes",   "of",
                                      "a",       "file",   "and",   "reference", "copies",  "them",
                                      "again",   "when",   "group", "ends",      "shift",   "moves",
                                      "history", "up",     "to",    "position",  "literal", "flag",
                                      "decoder", "reads",  "its",   "own",       "not",     "in"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const char* w = Words[rng() % std::size(Words)];
    b.insert(b.end(), w, w + strlen(w));
    b.push_back(rng() % 11 == 0 ? '\n' : ' ');
  }
  b.resize(n);
  return b;
}

Bytes RunBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) b.insert(b.end(), 1 + rng() % 300, uint8_t("0a\0\xff"[rng() % 4]));
  b.resize(n);
  return b;
}

Bytes BinaryBytes(size_t n) {
  Bytes self = ReadFile("/proc/self/exe");
  Bytes b;
  while (b.size() < n) b.insert(b.end(), self.begin(), self.end());
  b.resize(n);
  return b;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "keva-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (!made) ADD_FAILURE() << "mkdtemp failed";
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

namespace {

/// Feeds input to fd in and collects fds out and err until both close.
void Pump(int in, const std::string& input, int out, int err, RunResult& r) {
  size_t sent = 0;
  if (input.empty()) close(in), in = -1;
  while (out >= 0 || err >= 0) {
    pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
    poll(fds, 3, -1);
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        (i == 0 ? out : err) = -1;
      } else {
        (i == 0 ? r.out : r.err).append(buf, size_t(n));
      }
    }
    if (in >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in, input.data() + sent, input.size() - sent);
      if (n > 0) sent += size_t(n);
      if (n <= 0 || sent == input.size()) close(in), in = -1;
    }
  }
  if (in >= 0) close(in);
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const std::string& cwd,
              const std::string& input, bool noTerminal) {
  int pin[2], pout[2], perr[2];
  if (pipe(pin) || pipe(pout) || pipe(perr)) ADD_FAILURE() << "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    if (noTerminal) setsid();
    dup2(pin[0], 0);
    dup2(pout[1], 1);
    dup2(perr[1], 2);
    for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]}) close(fd);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pin[0]);
  close(pout[1]);
  close(perr[1]);
  signal(SIGPIPE, SIG_IGN);
  RunResult r;
  Pump(pin[1], input, pout[0], perr[0], r);
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  r.maxRssKb = usage.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace keva::test
