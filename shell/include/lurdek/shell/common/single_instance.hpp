#pragma once
// One running instance per user: a Unix domain socket in the runtime folder. A later start hands
// its arguments and working directory to the running instance and ends.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lurdek/expected.hpp"

namespace lurdek::shell::common {

inline constexpr std::string_view single_instance_socket_name = "single-instance.sock";
// Beside the socket: held by the running instance until its process has ended.
inline constexpr std::string_view single_instance_lock_name = "single-instance.lock";
inline constexpr std::size_t single_instance_message_limit = 64 * 1024;
// Connections the listener reads at once; beyond it the oldest is dropped, since a real second
// start sends its message right after connecting.
inline constexpr std::size_t single_instance_connection_limit = 64;

struct SecondStart {
  std::vector<std::string> args;
  std::string cwd;
  // The desktop's token for bringing a window to front (xdg-activation or X11 startup id); may be empty.
  std::string activation_token{};
};

// The message of a second start: {"args":[...],"cwd":"...","token":"..."}, "token" only when there is
// one; texts that are not UTF-8 are repaired.
std::string encode_second_start(const SecondStart& start);
// None when the text is not such an object (wrong types, missing "args" or "cwd").
std::optional<SecondStart> decode_second_start(std::string_view text);

class SingleInstance {
 public:
  using OnMessage = std::function<void(SecondStart)>;
  enum class Outcome { HandedOver, Listening };

  // `read_timeout`: how long one connection may take to deliver its message.
  explicit SingleInstance(std::filesystem::path socket_path,
                          std::chrono::milliseconds read_timeout = std::chrono::seconds(2));
  ~SingleInstance();  // stop()
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when a running instance took the message (the caller then ends with status 0). A stale
  // socket (connection refused) is removed.
  bool try_hand_over(const SecondStart& start);
  // Binds and listens; each accepted message of a peer of the same user runs `on_message` on the
  // listener's own thread. Connections are read side by side, each within its own deadline, so a
  // slow or idle client never holds up another. Fails with "address in use" when another instance bound
  // first.
  Status listen(OnMessage on_message);
  // Hands over, else takes the instance lock and listens; when another start binds between the two,
  // hands over to it. While an earlier instance is still ending (its socket gone, its lock held),
  // waits for its end, at most `ending_wait`.
  Expected<Outcome> hand_over_or_listen(const SecondStart& start, OnMessage on_message);
  // Ends the listener and removes the socket; idempotent. The instance lock stays taken.
  void stop();
  // From now on the lock is released only when the process ends, not by this object: a start that
  // comes while this process is ending waits for it instead of becoming a second instance.
  void keep_lock_until_exit();

  static constexpr std::chrono::milliseconds ending_wait{5000};

  const std::filesystem::path& socket_path() const { return socket_path_; }

 private:
  int bind_and_listen();  // 0 or the errno of the failing call
  bool take_instance_lock();
  void accept_loop(int listen_fd, int stop_fd, OnMessage on_message);

  std::filesystem::path socket_path_;
  std::chrono::milliseconds read_timeout_;
  ino_t socket_inode_ = 0;  // of the socket this instance bound, so stop() removes only its own
  std::mutex mutex_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;  // eventfd that wakes the accept loop for stop()
  std::thread listener_;
  int lock_fd_ = -1;  // the instance lock, taken before listening
};

}  // namespace lurdek::shell::common
