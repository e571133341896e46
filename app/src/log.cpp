#include "log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "lurdek/shell/common/paths.hpp"

namespace lurdek::app {
namespace {

// Set at most once and never freed, so a reader on any thread can use it without a lock.
std::atomic<const std::filesystem::path*> recorded_log_path{nullptr};

void record_log_path(std::filesystem::path path) {
  auto candidate = std::make_unique<const std::filesystem::path>(std::move(path));
  const std::filesystem::path* expected = nullptr;
  if (recorded_log_path.compare_exchange_strong(expected, candidate.get(), std::memory_order_acq_rel)) {
    candidate.release();
  }
}

void write_to_stderr(std::string_view line) {
  while (::write(STDERR_FILENO, line.data(), line.size()) < 0 && errno == EINTR) {
  }
}

}  // namespace

void append_to_log_file(const std::filesystem::path& path, std::string_view line) {
  constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 &&
      static_cast<std::uintmax_t>(info.st_size) + line.size() > max_log_file_size) {
    // The line would take the file past the limit: it starts anew, as at start.
    ::close(fd);
    ::unlink(path.c_str());
    fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return;
  }
  while (::write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

std::string log_line(std::string_view message, std::chrono::system_clock::time_point now) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  std::string line = std::to_string(since_epoch > 0 ? since_epoch : 0);
  line.reserve(line.size() + message.size() + 2);
  line += ' ';
  line += message;
  line += '\n';
  return line;
}

void write_log(std::string_view message) {
  const std::string line = log_line(message, std::chrono::system_clock::now());
  write_to_stderr(line);
  if (const auto* path = recorded_log_path.load(std::memory_order_acquire)) append_to_log_file(*path, line);
}

std::optional<std::filesystem::path> log_path() {
  if (const auto* path = recorded_log_path.load(std::memory_order_acquire)) return *path;
  return std::nullopt;
}

std::optional<std::filesystem::path> prepare_log_file_in(const std::filesystem::path& folder) {
  if (!shell::common::create_private_folders(folder)) return std::nullopt;
  std::filesystem::path file = folder / log_file_name;
  struct stat info {};
  // stat follows a symbolic link; unlink then removes the link itself.
  if (::stat(file.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > max_log_file_size) {
    ::unlink(file.c_str());
  }
  return file;
}

void prepare_log_file(shell::AppHandle& app) {
  auto folder = app.app_log_dir();
  if (!folder) return;
  if (auto file = prepare_log_file_in(*folder)) record_log_path(std::move(*file));
}

std::string loggable_url(const url::Url& url) {
  const url::Url cut = url.without_query_and_fragment();
  // User name and password are secrets too; only a URL with a host can carry them.
  std::string text = cut.username().empty() && cut.password().empty()
                         ? cut.href()
                         : cut.protocol() + "//" + cut.host_and_port() + cut.pathname();
  if (text.size() > max_logged_url_size) {
    // The serialisation is ASCII, so any cut falls between characters.
    text.resize(max_logged_url_size - logged_url_cut_mark.size());
    text += logged_url_cut_mark;
  }
  return text;
}

}  // namespace lurdek::app
