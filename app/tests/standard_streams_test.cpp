#include "standard_streams.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lurdek::app {
namespace {

// In a child: closes the given descriptors, repairs them and checks that each is /dev/null now.
int child_status_after_closing(std::initializer_list<int> closed) {
  const pid_t child = ::fork();
  if (child == 0) {
    for (int fd : closed) ::close(fd);
    open_missing_standard_streams();
    struct stat null_info {};
    if (::stat("/dev/null", &null_info) != 0) ::_exit(10);
    for (int fd : closed) {
      struct stat info {};
      if (::fstat(fd, &info) != 0) ::_exit(20 + fd);
      if (info.st_rdev != null_info.st_rdev || !S_ISCHR(info.st_mode)) ::_exit(30 + fd);
    }
    // A file opened now must not land on a standard descriptor.
    const int next = ::open("/dev/null", O_RDONLY);
    ::_exit(next > STDERR_FILENO ? 0 : 40);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreams, ClosedDescriptorsBecomeDevNull) {
  EXPECT_EQ(child_status_after_closing({STDERR_FILENO}), 0);
  EXPECT_EQ(child_status_after_closing({STDIN_FILENO, STDERR_FILENO}), 0);
  EXPECT_EQ(child_status_after_closing({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}), 0);
}

TEST(StandardStreams, OpenDescriptorsStayAsTheyAre) {
  struct stat before {};
  ASSERT_EQ(::fstat(STDOUT_FILENO, &before), 0);
  open_missing_standard_streams();
  struct stat after {};
  ASSERT_EQ(::fstat(STDOUT_FILENO, &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_dev, after.st_dev);
}

}  // namespace
}  // namespace lurdek::app
