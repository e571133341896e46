#include "log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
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

// Taken only to move a full file aside, so two threads never both move it and lose one's lines.
std::mutex keep_previous_mutex;

std::atomic<bool> told_not_regular{false};

// Said once per run on standard error, where the lines still go.
void tell_not_regular_once(const std::filesystem::path& path) {
  if (told_not_regular.exchange(true)) return;
  write_to_stderr(log_line("Protokolldatei " + path.string() +
                               " ist keine gewöhnliche Datei: Protokoll nur auf der Standardfehlerausgabe",
                           std::chrono::system_clock::now()));
}

// True when something other than a regular file (followed through links) is at the path.
bool holds_other_than_regular_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return !S_ISREG(info.st_mode);
  return errno == ELOOP;  // links in a loop; nothing at all is a file yet to be made
}

}  // namespace

LogFileOpen open_log_file(const std::filesystem::path& path, bool create) {
  // O_NONBLOCK: a FIFO without a reader fails at once instead of holding the caller forever.
  const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return {-1, holds_other_than_regular_file(path)};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {-1, true};
  }
  return {fd, false};
}

void append_to_log_file(const std::filesystem::path& path, std::string_view line) {
  LogFileOpen opened = open_log_file(path, /*create=*/true);
  if (opened.not_regular) tell_not_regular_once(path);
  if (opened.fd < 0) return;
  struct stat info {};
  if (::fstat(opened.fd, &info) == 0 &&
      static_cast<std::uintmax_t>(info.st_size) + line.size() > max_log_file_size) {
    // The line would take the file past the limit: its lines move to the previous file, one new begins.
    {
      const std::lock_guard<std::mutex> lock(keep_previous_mutex);
      struct stat now {};
      // Another thread may have moved it already; then the file at the path is a new one.
      if (::stat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino) {
        std::filesystem::path previous = path;
        previous += previous_log_file_suffix;
        (void)::rename(path.c_str(), previous.c_str());  // failing, the file keeps growing
      }
    }
    ::close(opened.fd);
    opened = open_log_file(path, /*create=*/true);
    if (opened.not_regular) tell_not_regular_once(path);
    if (opened.fd < 0) return;
  }
  while (::write(opened.fd, line.data(), line.size()) < 0 && errno == EINTR) {
  }
  ::close(opened.fd);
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
  // A FIFO, a folder or a device there would hold or take the lines: this run logs to standard error.
  const LogFileOpen opened = open_log_file(file, /*create=*/false);
  if (opened.fd >= 0) ::close(opened.fd);
  if (opened.not_regular) {
    tell_not_regular_once(file);
    return std::nullopt;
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
