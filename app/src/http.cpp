/*
 * Performs one HTTP/1.1 GET through the lazily loaded libcurl and returns the body of a 2xx
 * answer. http_get configures an easy handle whose two callbacks share an Exchange. on_header
 * tracks the latest status line until a final head ends, and on_body stores data only while that
 * status is accepted. After the transfer, a head that never completed gives NoHead and any other
 * failure gives NotAccepted.
 */
#include "http.hpp"

#include <charconv>
#include <memory>
#include <string_view>

#include "curl_library.hpp"

namespace lurdek::app {
namespace {

struct EasyHandleDeleter {
  const CurlLibrary* curl;
  // Lets unique_ptr release the handle through the dynamically loaded cleanup function.
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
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
  // Needs three characters after the first blank: "HTTP/1.1 200 OK" has its blank at 8 and parses
  // "200", while "HTTP/2 x" gives 0.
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
  // A blank line ends a head, but after an interim 1xx head such as 100 Continue head_complete
  // stays false, so the next status line still counts.
  if (line == "\r\n" || line == "\n") {
    if (exchange.status >= 200) exchange.head_complete = true;
  } else if (!exchange.head_complete) {
    // Once the final head is complete, later header lines such as trailers no longer change the
    // status.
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
    // Returning less than was given makes libcurl abort with a write error, which http_get reports
    // as NotAccepted.
    return 0;
  }
  return size * count;
}

bool configure(const CurlLibrary& curl, CURL* handle, const url::Url& url, const HttpGetSettings& settings,
               Exchange& exchange) {
  const auto set = [&](CURLoption option, auto value) {
    return curl.easy_setopt(handle, option, value) == CURLE_OK;
  };
  // Any option that libcurl refuses fails the whole configuration. With FOLLOWLOCATION off, a
  // redirect stays a 3xx status and is refused.
  return set(CURLOPT_URL, url.href().c_str()) && set(CURLOPT_PROTOCOLS_STR, settings.protocols.c_str()) &&
         set(CURLOPT_REDIR_PROTOCOLS_STR, settings.protocols.c_str()) &&
         set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) && set(CURLOPT_HTTPGET, 1L) &&
         set(CURLOPT_USERAGENT, settings.user_agent.c_str()) && set(CURLOPT_FOLLOWLOCATION, 0L) &&
         set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.time_limit.count())) &&
         set(CURLOPT_NOSIGNAL, 1L) && (!settings.proxy || set(CURLOPT_PROXY, settings.proxy->c_str())) &&
         // A proxy's answer to CONNECT must not count as the Stavrik's head.
         set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) && set(CURLOPT_HEADERFUNCTION, &on_header) &&
         set(CURLOPT_HEADERDATA, &exchange) && set(CURLOPT_WRITEFUNCTION, &on_body) &&
         set(CURLOPT_WRITEDATA, &exchange);
}

}  // namespace

Expected<std::string, HttpFailure> http_get(const url::Url& url, const HttpGetSettings& settings) {
  const CurlLibrary* curl = curl_library();
  // A library that cannot be loaded counts the same as no connection.
  if (!curl) return unexpected(HttpFailure::NoHead);
  EasyHandle handle(curl->easy_init(), EasyHandleDeleter{curl});
  if (!handle) return unexpected(HttpFailure::NoHead);
  Exchange exchange;
  if (!configure(*curl, handle.get(), url, settings, exchange)) return unexpected(HttpFailure::NoHead);

  const CURLcode result = curl->easy_perform(handle.get());
  // Checked before the result code, so a timeout or a connection failure before any final head
  // reads as NoHead.
  if (!exchange.head_complete) return unexpected(HttpFailure::NoHead);
  if (!status_accepted(exchange.status) || result != CURLE_OK) return unexpected(HttpFailure::NotAccepted);
  return std::move(exchange.body);
}

}  // namespace lurdek::app
