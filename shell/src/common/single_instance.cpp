#include "lurdek/shell/common/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "lurdek/shell/common/run_job.hpp"

namespace lurdek::shell::common {
namespace {

constexpr std::string_view acknowledgement = "ok";
constexpr int hand_over_attempts = 3;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Owns one file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the fd is readable or the deadline passes.
bool wait_readable(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    const int rc = ::poll(&entry, 1, remaining_ms(deadline));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string encode_second_start(const SecondStart& start) {
  nlohmann::json message{{"args", start.args}, {"cwd", start.cwd}};
  if (!start.activation_token.empty()) message["token"] = start.activation_token;
  // Arguments need not be UTF-8; a repaired text is better than no hand-over.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SecondStart> decode_second_start(std::string_view text) {
  const auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::nullopt;
  const auto args = message.find("args");
  const auto cwd = message.find("cwd");
  const auto token = message.find("token");
  if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string()) {
    return std::nullopt;
  }
  if (token != message.end() && !token->is_string()) return std::nullopt;
  SecondStart start;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    start.args.push_back(arg.get<std::string>());
  }
  start.cwd = cwd->get<std::string>();
  if (token != message.end()) start.activation_token = token->get<std::string>();
  return start;
}

SingleInstance::SingleInstance(std::filesystem::path socket_path, std::chrono::milliseconds read_timeout)
    : socket_path_(std::move(socket_path)), read_timeout_(read_timeout) {}

SingleInstance::~SingleInstance() {
  stop();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool SingleInstance::take_instance_lock() {
  std::lock_guard lock(mutex_);
  if (lock_fd_ >= 0) return true;
  const auto path = socket_path_.parent_path() / single_instance_lock_name;
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  lock_fd_ = fd.release();
  return true;
}

void SingleInstance::keep_lock_until_exit() {
  std::lock_guard lock(mutex_);
  lock_fd_ = -1;  // the descriptor stays open (close-on-exec) until the process ends
}

bool SingleInstance::try_hand_over(const SecondStart& start) {
  const auto address = socket_address(socket_path_);
  if (!address) return false;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    if (errno == ECONNREFUSED) {
      // Nobody listens: a socket left by an instance that ended abruptly. Only a socket is removed.
      struct stat info {};
      if (::lstat(socket_path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(socket_path_.c_str());
    }
    return false;
  }
  if (!send_all(fd.get(), encode_second_start(start))) return false;
  ::shutdown(fd.get(), SHUT_WR);
  const auto deadline = Clock::now() + read_timeout_;
  std::string reply;
  char buffer[16];
  while (reply.size() < acknowledgement.size() && wait_readable(fd.get(), deadline)) {
    const ssize_t n = ::recv(fd.get(), buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  return reply.starts_with(acknowledgement);
}

int SingleInstance::bind_and_listen() {
  const auto address = socket_address(socket_path_);
  if (!address) return ENAMETOOLONG;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return errno;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) return errno;
  struct stat info {};
  if (::lstat(socket_path_.c_str(), &info) == 0) socket_inode_ = info.st_ino;
  if (::listen(fd.get(), static_cast<int>(single_instance_connection_limit)) != 0) {
    const int error = errno;
    ::unlink(socket_path_.c_str());
    return error;
  }
  Fd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (stop.get() < 0) {
    const int error = errno;
    ::unlink(socket_path_.c_str());
    return error;
  }
  listen_fd_ = fd.release();
  stop_fd_ = stop.release();
  return 0;
}

Status SingleInstance::listen(OnMessage on_message) {
  std::lock_guard lock(mutex_);
  if (listen_fd_ >= 0) return unexpected(std::string("already listening"));
  if (const int error = bind_and_listen(); error != 0) {
    if (error == EADDRINUSE) return unexpected(std::string("address in use"));
    return unexpected("cannot listen on " + socket_path_.string() + ": " + errno_text(error));
  }
  try {
    listener_ =
        std::thread([this, listen_fd = listen_fd_, stop_fd = stop_fd_, on_message = std::move(on_message)] {
          accept_loop(listen_fd, stop_fd, on_message);
        });
  } catch (const std::system_error& e) {
    ::close(std::exchange(listen_fd_, -1));
    ::close(std::exchange(stop_fd_, -1));
    ::unlink(socket_path_.c_str());
    return unexpected("cannot start the single-instance listener: " + std::string(e.what()));
  }
  return {};
}

Expected<SingleInstance::Outcome> SingleInstance::hand_over_or_listen(const SecondStart& start,
                                                                      OnMessage on_message) {
  const auto waiting_until = Clock::now() + ending_wait;
  for (int attempt = 0; attempt < hand_over_attempts; ++attempt) {
    if (try_hand_over(start)) return Outcome::HandedOver;
    if (!take_instance_lock()) {
      // An instance holds the lock without answering: it is ending, or not yet listening.
      if (Clock::now() >= waiting_until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      --attempt;
      continue;
    }
    auto status = listen(on_message);
    if (status) return Outcome::Listening;
    // Another start bound the socket between our connect and our bind: hand over to that one.
    if (status.error() != "address in use") return unexpected(status.error());
  }
  return unexpected("another instance holds " + socket_path_.string() + " but does not answer");
}

namespace {

// One client of the listener: what it has sent so far, until its deadline.
struct Client {
  int fd = -1;
  Clock::time_point deadline;
  std::string message;
};

enum class ReadState { More, Complete, Dropped };

// Reads what the client has sent without blocking; Complete once it has closed its side.
ReadState read_available(Client& client) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(client.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n > 0) {
      client.message.append(buffer, static_cast<std::size_t>(n));
      if (client.message.size() > single_instance_message_limit) return ReadState::Dropped;  // oversized
      continue;
    }
    if (n == 0) return ReadState::Complete;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? ReadState::More : ReadState::Dropped;
  }
}

// Only a start of the same user may hand over; anyone else is not listened to.
bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// The clients being read, at most single_instance_connection_limit; the loop's thread alone uses it.
class ClientSet {
 public:
  explicit ClientSet(std::chrono::milliseconds deadline) : deadline_(deadline) {}
  ~ClientSet() {
    for (auto& client : clients_) ::close(client.fd);
  }
  ClientSet(const ClientSet&) = delete;
  ClientSet& operator=(const ClientSet&) = delete;

  // Takes every waiting connection of the same user; the oldest client gives way at the limit.
  void accept_all(int listen_fd) {
    for (;;) {
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;  // none left (EAGAIN), or a passing error such as EMFILE: the next poll retries
      }
      if (!same_user(fd)) {
        ::close(fd);
        continue;
      }
      if (clients_.size() >= single_instance_connection_limit) drop(0);
      clients_.push_back({fd, Clock::now() + deadline_, {}});
    }
  }

  // Poll entries for the clients, appended after the loop's own.
  void add_poll_entries(std::vector<pollfd>& entries) const {
    for (const auto& client : clients_) entries.push_back({client.fd, POLLIN, 0});
  }

  // Milliseconds until the earliest deadline, -1 with no client.
  int poll_timeout() const {
    if (clients_.empty()) return -1;
    auto earliest = clients_.front().deadline;
    for (const auto& client : clients_) earliest = std::min(earliest, client.deadline);
    return remaining_ms(earliest) + 1;
  }

  // Reads the clients whose entries are ready (entries[first + i] belongs to client i), answers and
  // hands on each finished message, and drops the clients whose deadline has passed.
  void serve(const std::vector<pollfd>& entries, std::size_t first,
             const SingleInstance::OnMessage& on_message) {
    std::vector<SecondStart> finished;
    std::vector<bool> done(clients_.size(), false);
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      const short events = entries[first + i].revents;
      if (events == 0) continue;
      const ReadState state =
          (events & (POLLIN | POLLHUP)) ? read_available(clients_[i]) : ReadState::Dropped;
      if (state == ReadState::More) continue;
      done[i] = true;
      if (state == ReadState::Dropped) continue;
      auto start = decode_second_start(clients_[i].message);
      if (!start) continue;
      send_all(clients_[i].fd, acknowledgement);
      finished.push_back(std::move(*start));
    }
    const auto now = Clock::now();
    for (std::size_t i = clients_.size(); i-- > 0;) {
      if (done[i] || clients_[i].deadline <= now) drop(i);  // answered, refused or too slow
    }
    // Answered and closed first: the second start may end before the callback runs.
    for (auto& start : finished) run_job("single-instance listener", [&] { on_message(std::move(start)); });
  }

 private:
  void drop(std::size_t index) {
    ::close(clients_[index].fd);
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
  }

  std::chrono::milliseconds deadline_;
  std::vector<Client> clients_;
};

}  // namespace

void SingleInstance::accept_loop(int listen_fd, int stop_fd, OnMessage on_message) {
  // The loop owns both descriptors, so a stop() from inside a callback cannot close them under it.
  Fd own_listen(listen_fd), own_stop(stop_fd);
  ClientSet clients(read_timeout_);
  std::vector<pollfd> entries;
  for (;;) {
    entries.assign({{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}});
    clients.add_poll_entries(entries);
    const int rc = ::poll(entries.data(), entries.size(), clients.poll_timeout());
    if (rc < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (entries[1].revents != 0) return;
    clients.serve(entries, 2, on_message);
    if (entries[0].revents & POLLIN) clients.accept_all(listen_fd);
  }
}

void SingleInstance::stop() {
  std::thread listener;
  int stop_fd = -1;
  {
    std::lock_guard lock(mutex_);
    if (listen_fd_ < 0) return;
    listen_fd_ = -1;
    stop_fd = std::exchange(stop_fd_, -1);
    listener = std::move(listener_);
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(stop_fd, &one, sizeof(one));
  if (listener.joinable()) {
    if (listener.get_id() == std::this_thread::get_id()) {
      listener.detach();  // stopped from its own callback: it ends after this return
    } else {
      listener.join();
    }
  }
  // A later instance may have replaced a socket we lost; remove only our own.
  struct stat info {};
  if (::lstat(socket_path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == socket_inode_) {
    ::unlink(socket_path_.c_str());
  }
}

}  // namespace lurdek::shell::common
