#include "download_reservation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lurdek/core/files.hpp"

namespace lurdek::app {
namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

enum class Created { Yes, Taken, Failed };

// O_EXCL fails on any existing entry, a dangling link included, and O_NOFOLLOW keeps it so.
Created create_empty(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return Created::Yes;
  }
  return errno == EEXIST ? Created::Taken : Created::Failed;
}

std::string reason(int error) { return std::strerror(error); }

// Any entry, a dangling link too.
bool entry_exists(int folder, const std::string& name) {
  struct stat info {};
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

Expected<std::filesystem::path, std::string> reserve_download_path(const std::filesystem::path& folder,
                                                                   std::string_view name,
                                                                   std::string_view working_suffix) {
  // Every name is created relative to the folder itself, as one piece, so nothing lands elsewhere.
  const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return unexpected(reason(errno));
  // Each round loses only to an entry that appeared meanwhile; so many in a row is no race.
  constexpr int kRounds = 10'000;
  for (int round = 0; round < kRounds; ++round) {
    // The free name as it looks now; a download that takes it meanwhile sends us round again.
    const std::string chosen = core::unique_file_path(folder, name, working_suffix).filename().string();
    const Created file = create_empty(dir.get(), chosen);
    if (file == Created::Failed) return unexpected(reason(errno));
    if (file == Created::Taken) continue;
    // The working name belongs to whoever owns the name; it is only checked, since the web view
    // keeps a backup ("~") of anything it finds there.
    if (working_suffix.empty() || !entry_exists(dir.get(), chosen + std::string(working_suffix))) {
      return folder / chosen;
    }
    ::unlinkat(dir.get(), chosen.c_str(), 0);
  }
  return unexpected(std::string("kein freier Name"));
}

}  // namespace lurdek::app
