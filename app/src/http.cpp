#include "http.hpp"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <string_view>

namespace lurdek::app {
namespace {

// libcurl's global set-up once per process, from whichever thread asks first.
bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

// What the callbacks learn while the answer comes in.
struct Exchange {
  long status = 0;             // of the latest status line
  bool head_complete = false;  // the blank line after a final (non-1xx) status line has arrived
  std::string body;
};

bool status_accepted(long status) { return status >= 200 && status <= 299; }

// Status line "HTTP/x.y NNN reason"; 0 when the line is not one.
long status_of(std::string_view line) {
  if (!line.starts_with("HTTP/")) return 0;
  const auto blank = line.find(' ');
  if (blank == std::string_view::npos || line.size() < blank + 4) return 0;
  long status = 0;
  const char* first = line.data() + blank + 1;
  const auto [end, error] = std::from_chars(first, first + 3, status);
  if (error != std::errc{} || end != first + 3) return 0;
  return status;
}

extern "C" std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line == "\r\n" || line == "\n") {
    if (exchange.status >= 200) exchange.head_complete = true;
  } else if (!exchange.head_complete) {
    if (const long status = status_of(line)) exchange.status = status;
  }
  return length;
}

extern "C" std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  // A refused status ends the transfer here, so its body is never read.
  if (!status_accepted(exchange.status)) return 0;
  try {
    exchange.body.append(data, size * count);
  } catch (...) {
    return 0;
  }
  return size * count;
}

bool configure(CURL* handle, const url::Url& url, const HttpGetSettings& settings, Exchange& exchange) {
  const auto ok = [](CURLcode code) { return code == CURLE_OK; };
  return ok(curl_easy_setopt(handle, CURLOPT_URL, url.href().c_str())) &&
         ok(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, settings.protocols.c_str())) &&
         ok(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, settings.protocols.c_str())) &&
         ok(curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))) &&
         ok(curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L)) &&
         ok(curl_easy_setopt(handle, CURLOPT_USERAGENT, settings.user_agent.c_str())) &&
         ok(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L)) &&
         ok(curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.time_limit.count()))) &&
         ok(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L)) &&
         (!settings.proxy || ok(curl_easy_setopt(handle, CURLOPT_PROXY, settings.proxy->c_str()))) &&
         // A proxy's answer to CONNECT must not count as the Stavrik's head.
         ok(curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)) &&
         ok(curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header)) &&
         ok(curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange)) &&
         ok(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body)) &&
         ok(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange));
}

}  // namespace

Expected<std::string, HttpFailure> http_get(const url::Url& url, const HttpGetSettings& settings) {
  if (!curl_ready()) return unexpected(HttpFailure::NoHead);
  EasyHandle handle(curl_easy_init());
  if (!handle) return unexpected(HttpFailure::NoHead);
  Exchange exchange;
  if (!configure(handle.get(), url, settings, exchange)) return unexpected(HttpFailure::NoHead);

  const CURLcode result = curl_easy_perform(handle.get());
  if (!exchange.head_complete) return unexpected(HttpFailure::NoHead);
  if (!status_accepted(exchange.status) || result != CURLE_OK) return unexpected(HttpFailure::NotAccepted);
  return std::move(exchange.body);
}

}  // namespace lurdek::app
