#pragma once
// One blocking HTTP GET with libcurl that tells a failure before the answer's head from one after it.

#include <chrono>
#include <optional>
#include <string>

#include "lurdek/expected.hpp"
#include "lurdek/url/url.hpp"

namespace lurdek::app {

enum class HttpFailure {
  NoHead,  // nothing usable came back: no connection, TLS, a broken head, or the time limit before the head
  NotAccepted,  // a head came: its status lies outside 200 to 299, or its body could not be read whole
};

struct HttpGetSettings {
  std::string user_agent;
  std::chrono::milliseconds time_limit{10'000};  // one deadline from sending to the end of the body
  std::string protocols = "https";               // libcurl's protocol list, for the request and redirects
  std::optional<std::string> proxy;              // the system's proxy; none leaves libcurl's own choice
};

// GET without following redirects, HTTP/1.1, the system's proxies and trust store; only the user
// agent is sent beside the client's defaults. Blocks the calling thread: never call it on the main thread.
// The first call loads and sets up libcurl for the process (once, from any thread).
Expected<std::string, HttpFailure> http_get(const url::Url& url, const HttpGetSettings& settings);

}  // namespace lurdek::app
