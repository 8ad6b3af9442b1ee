#include "runtime/errors.h"

#include <ctype.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace runtime {
namespace {

TEST(IOResultTest, UncheckedFailuresAreRecordedUntilAskedFor) {
  SetIOChecking(false);
  IOFailure(ErrAccessDenied, nullptr);
  IOFailure(ErrFileNotOpen, nullptr);  // the first failure stands
  EXPECT_EQ(IOResult(), ErrAccessDenied);
  EXPECT_EQ(IOResult(), 0);
  SetIOChecking(true);
}

TEST(RunErrorTest, WritesTheMessageOnStandardOutputAndExitsWithTheCode) {
  // Checked failure in a child whose standard output is a pipe we read.
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  pid_t Child = fork();
  if (Child == 0) {
    dup2(Pipe[1], 1);
    IOFailure(ErrPathNotFound, reinterpret_cast<const void*>(&RunError));
    _exit(99);
  }
  close(Pipe[1]);
  std::string Out;
  char Buf[256];
  for (ssize_t N; (N = read(Pipe[0], Buf, sizeof Buf)) > 0;)
    Out.append(Buf, static_cast<size_t>(N));
  int Status;
  waitpid(Child, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 3);
  ASSERT_EQ(Out.size(), 33u) << Out;
  EXPECT_EQ(Out.substr(0, 21), "Runtime error 003 at ");
  EXPECT_EQ(Out.substr(30), ".\r\n");
  EXPECT_EQ(Out[25], ':');
  for (int I : {21, 22, 23, 24, 26, 27, 28, 29})
    EXPECT_TRUE(isxdigit(Out[I]) && !islower(Out[I])) << Out;
}

}  // namespace
}  // namespace runtime
