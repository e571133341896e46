// A second start reaches the first over the socket; stale sockets, bad messages and other users'
// processes cannot take the listener down or get heard.
#include "lurdek/shell/common/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lurdek/shell/common/paths.hpp"
#include "temp_dir.hpp"

namespace lurdek::shell::common {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Collects what the listener hands on, from its thread.
class Inbox {
 public:
  SingleInstance::OnMessage callback() {
    return [this](SecondStart start) {
      std::lock_guard lock(mutex_);
      starts_.push_back(std::move(start));
      changed_.notify_all();
    };
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return starts_.size() >= count; });
  }
  std::vector<SecondStart> starts() {
    std::lock_guard lock(mutex_);
    return starts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SecondStart> starts_;
};

sockaddr_un address_of(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  return address;
}

// Sends raw bytes as a client would and returns what the listener answered.
std::string raw_exchange(const fs::path& socket, const std::string& bytes, bool close_write = true) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const auto address = address_of(socket);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return "no connection";
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (close_write) ::shutdown(fd, SHUT_WR);
  timeval timeout{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  std::string reply;
  char buffer[64];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return reply;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = runtime_dir("de.lurdek.ai");
    ASSERT_TRUE(dir) << dir.error();
    socket_ = *dir / single_instance_socket_name;
  }
  test::TempDir temp_;
  test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", temp_.path().string()};
  fs::path socket_;
};

TEST_F(SingleInstanceTest, SecondStartHandsItsArgumentsAndFolderToTheFirst) {
  Inbox inbox;
  SingleInstance first(socket_);
  auto outcome = first.hand_over_or_listen({{"lurdek-ai"}, "/"}, inbox.callback());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, SingleInstance::Outcome::Listening);

  SingleInstance second(socket_);
  const SecondStart start{{"/usr/bin/lurdek-ai", "zuvodazi://anmeldung?code=x", "mit blank", "\xff"},
                          "/home/a b",
                          "token-of-the-launcher"};
  auto handed = second.hand_over_or_listen(start, [](SecondStart) { ADD_FAILURE() << "second listened"; });
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_EQ(*handed, SingleInstance::Outcome::HandedOver);

  ASSERT_TRUE(inbox.wait_for(1));
  const auto got = inbox.starts().at(0);
  EXPECT_EQ(got.cwd, "/home/a b");
  EXPECT_EQ(got.activation_token, "token-of-the-launcher");
  ASSERT_EQ(got.args.size(), 4u);
  EXPECT_EQ(got.args[1], "zuvodazi://anmeldung?code=x");
  EXPECT_EQ(got.args[3], "\xEF\xBF\xBD");  // not UTF-8: repaired, still delivered

  EXPECT_FALSE(SingleInstance(socket_).listen([](SecondStart) {}));  // the address is taken

  first.stop();
  EXPECT_FALSE(fs::exists(socket_));
  EXPECT_FALSE(SingleInstance(socket_).try_hand_over(start));  // nobody to hand over to
}

TEST(SecondStartMessage, TheActivationTokenTravelsWhenThereIsOne) {
  const SecondStart with{{"lurdek-ai"}, "/", "wl:token_TIME42"};
  const std::string encoded = encode_second_start(with);
  EXPECT_NE(encoded.find(R"("token":"wl:token_TIME42")"), std::string::npos) << encoded;
  const auto decoded = decode_second_start(encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->activation_token, "wl:token_TIME42");
  EXPECT_EQ(decoded->args, with.args);

  const std::string without = encode_second_start({{"lurdek-ai"}, "/"});
  EXPECT_EQ(without.find("token"), std::string::npos) << without;
  // A sender that knows nothing of tokens is still heard.
  const auto old_form = decode_second_start(R"({"args":["a"],"cwd":"/"})");
  ASSERT_TRUE(old_form);
  EXPECT_EQ(old_form->activation_token, "");
}

TEST_F(SingleInstanceTest, StaleSocketIsReplaced) {
  {
    // What an instance that crashed leaves: a bound socket file nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto address = address_of(socket_);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  ASSERT_TRUE(fs::exists(socket_));
  Inbox inbox;
  SingleInstance first(socket_);
  auto outcome = first.hand_over_or_listen({{"a"}, "/"}, inbox.callback());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, SingleInstance::Outcome::Listening);
  EXPECT_TRUE(SingleInstance(socket_).try_hand_over({{"b"}, "/tmp"}));
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.starts().at(0).args, std::vector<std::string>{"b"});
}

TEST_F(SingleInstanceTest, BadMessagesAreIgnoredAndTheListenerGoesOn) {
  Inbox inbox;
  SingleInstance first(socket_, 300ms);
  ASSERT_TRUE(first.listen(inbox.callback()));

  const std::string oversized =
      R"({"args":[")" + std::string(single_instance_message_limit, 'a') + R"("],"cwd":"/"})";
  const std::string bad[] = {
      oversized,
      "kein json",
      R"(["a"])",
      R"({"args":"a","cwd":"/"})",
      R"({"args":["a",1],"cwd":"/"})",
      R"({"args":["a"]})",
      R"({"args":["a"],"cwd":null})",
      R"({"args":["a"],"cwd":"/","token":7})",
      R"({"args":["a"],"cwd":"/","token":null})",
      R"({"args":["a"],"cwd":"/","token":["t"]})",
  };
  for (const auto& message : bad) EXPECT_EQ(raw_exchange(socket_, message), "") << message.substr(0, 40);
  // A client that never finishes its message is dropped after the read timeout.
  EXPECT_EQ(raw_exchange(socket_, R"({"args":[)", /*close_write=*/false), "");

  EXPECT_TRUE(SingleInstance(socket_).try_hand_over({{"gut"}, "/"}));
  ASSERT_TRUE(inbox.wait_for(1));
  const auto starts = inbox.starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args, std::vector<std::string>{"gut"});
}

TEST_F(SingleInstanceTest, TheActivationTokenTravelsWithTheStart) {
  Inbox inbox;
  SingleInstance first(socket_);
  ASSERT_TRUE(first.listen(inbox.callback()));
  EXPECT_TRUE(SingleInstance(socket_).try_hand_over({{"mit"}, "/", "token-1"}));
  EXPECT_TRUE(SingleInstance(socket_).try_hand_over({{"ohne"}, "/", ""}));
  ASSERT_TRUE(inbox.wait_for(2));
  const auto starts = inbox.starts();
  EXPECT_EQ(starts[0].activation_token, "token-1");
  EXPECT_EQ(starts[1].activation_token, "");
}

// Connects and sends nothing, as a junk client of the same user would; closed when it goes.
class IdleClient {
 public:
  explicit IdleClient(const fs::path& socket) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    const auto address = address_of(socket);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~IdleClient() { ::close(fd_); }
  IdleClient(const IdleClient&) = delete;
  IdleClient& operator=(const IdleClient&) = delete;
  bool connected() const { return connected_; }
  // True once the listener has closed this connection (recv sees the end).
  bool closed_by_listener(std::chrono::milliseconds within) {
    timeval timeout{0, static_cast<suseconds_t>(std::chrono::microseconds(within).count())};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    char byte;
    return ::recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST_F(SingleInstanceTest, IdleConnectionsDoNotHoldUpARealHandOver) {
  // Each idle client may take 30 s: read one after the other, a later start would wait for all of them.
  for (std::size_t idle_count : {std::size_t{40}, single_instance_connection_limit + 20}) {
    SCOPED_TRACE(idle_count);
    Inbox inbox;
    SingleInstance first(socket_, 30s);
    ASSERT_TRUE(first.listen(inbox.callback()));
    std::vector<std::unique_ptr<IdleClient>> idle;
    for (std::size_t i = 0; i < idle_count; ++i) {
      idle.push_back(std::make_unique<IdleClient>(socket_));
      ASSERT_TRUE(idle.back()->connected()) << i;
    }
    // The second start waits 2 s for its answer, as a real one does.
    EXPECT_TRUE(SingleInstance(socket_).try_hand_over({{"lurdek-ai", "zuvodazi://anmeldung?x"}, "/"}));
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.starts()[0].args.at(1), "zuvodazi://anmeldung?x");
    first.stop();
  }
}

TEST_F(SingleInstanceTest, AnIdleClientIsDroppedAtItsDeadlineWhileOthersAreServed) {
  Inbox inbox;
  SingleInstance first(socket_, 400ms);
  ASSERT_TRUE(first.listen(inbox.callback()));
  IdleClient idle(socket_);
  ASSERT_TRUE(idle.connected());
  EXPECT_TRUE(SingleInstance(socket_).try_hand_over({{"eins"}, "/"}));
  EXPECT_TRUE(idle.closed_by_listener(3s));
  EXPECT_TRUE(SingleInstance(socket_).try_hand_over({{"zwei"}, "/"}));
  ASSERT_TRUE(inbox.wait_for(2));
  EXPECT_EQ(inbox.starts()[1].args, std::vector<std::string>{"zwei"});
}

TEST_F(SingleInstanceTest, AnotherUsersProcessIsNotHeard) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Inbox inbox;
  SingleInstance first(socket_);
  ASSERT_TRUE(first.listen(inbox.callback()));
  // Open the way so that only the peer check stands between the other user and the listener.
  ::chmod(socket_.parent_path().c_str(), 0755);
  ::chmod(temp_.path().c_str(), 0755);
  ::chmod(socket_.c_str(), 0777);
  const std::string message = encode_second_start({{"fremd"}, "/"});
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
    const std::string reply = raw_exchange(socket_, message);
    ::_exit(reply == "no connection" ? 3 : reply.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: could not switch user, 3: could not connect";

  EXPECT_TRUE(SingleInstance(socket_).try_hand_over({{"eigen"}, "/"}));
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.starts().size(), 1u);
  EXPECT_EQ(inbox.starts()[0].args, std::vector<std::string>{"eigen"});
}

// The first instance is ending: its socket is gone, its process not yet. A start in that time waits
// for the end and only then becomes the instance; it never runs beside the ending one.
TEST_F(SingleInstanceTest, StartWhileTheFirstIsEndingWaitsForItsEnd) {
  int ready_pipe[2];
  ASSERT_EQ(::pipe(ready_pipe), 0);
  const pid_t first = ::fork();
  if (first == 0) {
    SingleInstance instance(socket_);
    if (!instance.hand_over_or_listen({{"erste"}, "/"}, [](SecondStart) {})) ::_exit(2);
    instance.stop();  // what Exit does: the socket goes...
    instance.keep_lock_until_exit();
    [[maybe_unused]] auto w = ::write(ready_pipe[1], "r", 1);
    ::usleep(400'000);  // ...and the process takes a while to end
    ::_exit(0);
  }
  ::close(ready_pipe[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready_pipe[0], &byte, 1), 1);
  ::close(ready_pipe[0]);
  ASSERT_FALSE(fs::exists(socket_));

  SingleInstance second(socket_);
  const auto began = std::chrono::steady_clock::now();
  auto outcome = second.hand_over_or_listen({{"zweite"}, "/"}, [](SecondStart) {});
  const auto waited = std::chrono::steady_clock::now() - began;
  int status = -1;
  const bool first_had_ended = ::waitpid(first, &status, WNOHANG) == first;
  if (!first_had_ended) ::waitpid(first, &status, 0);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, SingleInstance::Outcome::Listening);
  EXPECT_TRUE(first_had_ended) << "the second start listened while the first was still ending";
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// An instance that holds the lock and never answers is waited for only so long.
TEST_F(SingleInstanceTest, LockHeldWithoutAnAnswerFailsAfterTheWait) {
  SingleInstance first(socket_);
  ASSERT_TRUE(first.hand_over_or_listen({{"erste"}, "/"}, [](SecondStart) {}));
  first.stop();
  SingleInstance second(socket_);
  const auto began = std::chrono::steady_clock::now();
  auto outcome = second.hand_over_or_listen({{"zweite"}, "/"}, [](SecondStart) {});
  EXPECT_FALSE(outcome);
  EXPECT_GE(std::chrono::steady_clock::now() - began, SingleInstance::ending_wait);
  EXPECT_FALSE(fs::exists(socket_));
}

}  // namespace
}  // namespace lurdek::shell::common
