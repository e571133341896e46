#include "http.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_info_request.hpp"

namespace lurdek::app {
namespace {

using namespace std::chrono_literals;

// A plain-TCP server on 127.0.0.1 that answers every connection with a script, and records the
// requests it read. The product only speaks https; these tests drive the same client over http.
class ScriptedServer {
 public:
  using Script = std::function<void(int fd)>;

  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::uint16_t port() const { return port_; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  static void send_text(int fd, const std::string& text) {
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 2000) <= 0) break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      script_(fd);
      ::close(fd);
    }
  }

  Script script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

HttpGetSettings plain_http(std::chrono::milliseconds limit = 5000ms) {
  return HttpGetSettings{.user_agent = "ZuvodaZI-Programm/0.1.0",
                         .time_limit = limit,
                         .protocols = "http",
                         .proxy = std::nullopt};
}

Expected<std::string, HttpFailure> get(const ScriptedServer& server, const HttpGetSettings& settings,
                                       std::string_view path = "api/v1/desktop/info") {
  const auto base = url::parse(server.base());
  return http_get(*url::parse(path, &*base), settings);
}

struct ProxyFreeEnvironment : ::testing::Environment {
  void SetUp() override {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      ::unsetenv(name);
    }
  }
};
const auto* const proxy_free = ::testing::AddGlobalTestEnvironment(new ProxyFreeEnvironment);

TEST(HttpGet, SendsOnlyUserAgentBesideTheDefaults) {
  ScriptedServer server(
      [](int fd) { ScriptedServer::send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"); });
  auto body = get(server, plain_http());
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "{}");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0],
            "GET /api/v1/desktop/info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nUser-Agent: ZuvodaZI-Programm/0.1.0\r\nAccept: */*\r\n\r\n");
}

TEST(HttpGet, AnswersThatCountAndThatDoNot) {
  struct Case {
    const char* name;
    std::string answer;
    std::optional<std::string> body;  // none: NotAccepted
  };
  const std::optional<std::string> refused;
  for (const Case& c : {
           Case{"chunked",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
                "abcde"},
           Case{"after 100 Continue",
                "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", "x"},
           Case{"204 without body", "HTTP/1.1 204 No Content\r\n\r\n", ""},
           Case{"299", "HTTP/1.1 299 Odd\r\nContent-Length: 1\r\n\r\ny", "y"},
           Case{"until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nbis zum Ende", "bis zum Ende"},
           Case{"404 with body", "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}", refused},
           Case{"500 without body", "HTTP/1.1 500 Error\r\nContent-Length: 0\r\n\r\n", refused},
           Case{"199", "HTTP/1.1 199 Odd\r\n\r\nHTTP/1.1 300 Multiple\r\nContent-Length: 0\r\n\r\n", refused},
           Case{"truncated body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nnur zehn..", refused},
           Case{"broken chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n",
                refused},
       }) {
    ScriptedServer server([&](int fd) { ScriptedServer::send_text(fd, c.answer); });
    auto body = get(server, plain_http());
    if (c.body) {
      ASSERT_TRUE(body) << c.name;
      EXPECT_EQ(*body, *c.body) << c.name;
    } else {
      ASSERT_FALSE(body) << c.name;
      EXPECT_EQ(body.error(), HttpFailure::NotAccepted) << c.name;
    }
  }
}

TEST(HttpGet, GoesThroughTheSystemProxyWhenOneIsGiven) {
  ScriptedServer proxy(
      [](int fd) { ScriptedServer::send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"); });
  HttpGetSettings settings = plain_http();
  settings.proxy = "http://127.0.0.1:" + std::to_string(proxy.port());
  // The target's name is never resolved here: only the proxy is asked.
  auto body = http_get(*url::parse("http://firma.invalid/api/v1/desktop/info"), settings);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "{}");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_TRUE(proxy.requests()[0].starts_with("GET http://firma.invalid/api/v1/desktop/info HTTP/1.1\r\n"))
      << proxy.requests()[0];
}

TEST(HttpGet, FailuresBeforeACompleteHead) {
  for (const std::string& answer :
       {std::string(""), std::string("kein HTTP\r\n\r\n"), std::string("HTTP/1.1 200 OK\r\nContent-Le"),
        std::string("HTTP/1.1 100 Continue\r\n\r\n")}) {
    ScriptedServer server([&](int fd) { ScriptedServer::send_text(fd, answer); });
    auto body = get(server, plain_http());
    ASSERT_FALSE(body) << answer;
    EXPECT_EQ(body.error(), HttpFailure::NoHead) << answer;
  }
  // Nobody listening.
  std::uint16_t closed_port = 0;
  {
    ScriptedServer gone([](int) {});
    closed_port = gone.port();
  }
  auto body = http_get(*url::parse("http://127.0.0.1:" + std::to_string(closed_port) + "/"), plain_http());
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), HttpFailure::NoHead);
}

TEST(HttpGet, RedirectsAreFinalAnswers) {
  for (const char* status : {"301 Moved", "302 Found", "303 See Other", "307 Temporary", "308 Permanent"}) {
    ScriptedServer server([&](int fd) {
      ScriptedServer::send_text(
          fd, std::string("HTTP/1.1 ") + status + "\r\nLocation: /anderswo\r\nContent-Length: 0\r\n\r\n");
    });
    auto body = get(server, plain_http());
    ASSERT_FALSE(body) << status;
    EXPECT_EQ(body.error(), HttpFailure::NotAccepted);
    EXPECT_EQ(server.requests().size(), 1u) << status;
  }
}

TEST(HttpGet, OneDeadlineForHeadAndBody) {
  // Silent server: the limit runs out before the head.
  {
    ScriptedServer server([](int) { std::this_thread::sleep_for(800ms); });
    const auto begun = std::chrono::steady_clock::now();
    auto body = get(server, plain_http(300ms));
    const auto took = std::chrono::steady_clock::now() - begun;
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), HttpFailure::NoHead);
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 700ms);
  }
  // The head at once, then a stalled body: the limit runs out inside the body.
  {
    ScriptedServer server([](int fd) {
      ScriptedServer::send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nanfang");
      std::this_thread::sleep_for(800ms);
    });
    const auto begun = std::chrono::steady_clock::now();
    auto body = get(server, plain_http(300ms));
    const auto took = std::chrono::steady_clock::now() - begun;
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), HttpFailure::NotAccepted);
    EXPECT_LT(took, 700ms);
  }
}

TEST(HttpGet, TheBodyOfARefusedStatusIsNotRead) {
  ScriptedServer server([](int fd) {
    ScriptedServer::send_text(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\nanfang");
    std::this_thread::sleep_for(1500ms);
  });
  const auto begun = std::chrono::steady_clock::now();
  auto body = get(server, plain_http(5000ms));
  const auto took = std::chrono::steady_clock::now() - begun;
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), HttpFailure::NotAccepted);
  EXPECT_LT(took, 1000ms);
}

TEST(HttpGet, ProtocolListRefusesOtherSchemes) {
  ScriptedServer server(
      [](int fd) { ScriptedServer::send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"); });
  auto settings = plain_http();
  settings.protocols = "https";
  auto body = get(server, settings);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), HttpFailure::NoHead);
  EXPECT_TRUE(server.requests().empty());
}

TEST(FetchDesktopInfo, SpeaksOnlyHttpsAndGivesTheConnectionSentence) {
  ScriptedServer server(
      [](int fd) { ScriptedServer::send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"); });
  // Plain http is refused before anything is sent.
  auto info = fetch_desktop_info(*url::parse(server.base()));
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), connection_sentence);
  EXPECT_TRUE(server.requests().empty());
  // An https request to a plain server fails in the handshake.
  info = fetch_desktop_info(*url::parse("https://127.0.0.1:" + std::to_string(server.port()) + "/"));
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), connection_sentence);
}

TEST(FetchDesktopInfo, AnAddressThatCannotTakeTheReferenceIsNoStavrik) {
  auto info = fetch_desktop_info(*url::parse("mailto:someone@example.com"));
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), no_stavrik_sentence);
  EXPECT_EQ(desktop_info_user_agent(), "ZuvodaZI-Programm/0.1.0");
}

}  // namespace
}  // namespace lurdek::app
