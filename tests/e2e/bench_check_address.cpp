// Times check_address through the command path: the shell's test double hands a page call to the
// program's dispatcher, whose task runs the real desktop information request against whatever
// answers at the address (the fake Stavrik in the bench's world). Prints one line per call in
// milliseconds, then "median <ms>".
//
// With --plain it times the baseline instead: the same GET made by a plain libcurl loop in this one
// process, a new easy handle per request with the options the program sets (https only, HTTP/1.1,
// the user agent, no redirects, 10 s, no signals), and the body read whole.
//
// With --desktop-proxy (in a build with the GTK shell) each call also asks GIO's proxy resolver, as
// the program on the desktop does; the test double alone answers "no proxy" without asking.
//
// usage: bench_check_address INPUT COUNT [--desktop-proxy]
//        bench_check_address --plain URL COUNT

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.hpp"
#include "desktop_info_request.hpp"
#include "lurdek/shell/testing/fake_shell.hpp"
#include "shared_state.hpp"
#ifdef LURDEK_BENCH_DESKTOP_PROXY
#include "desktop/opener.hpp"
#endif

namespace {

void print_times(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("median %.3f\n", times[times.size() / 2]);
}

extern "C" std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One request as the program makes it, on a handle of its own; false when it gives no 2xx answer.
bool plain_get(const std::string& url, const std::string& user_agent) {
  CURL* handle = curl_easy_init();
  if (!handle) return false;
  std::string body;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 10'000L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &keep_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  const CURLcode result = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(handle);
  return result == CURLE_OK && status >= 200 && status <= 299 && !body.empty();
}

int plain_loop(const std::string& url, int count) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  const std::string user_agent = "ZuvodaZI-Programm/0.1.0";
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    if (!plain_get(url, user_agent)) {
      std::fprintf(stderr, "request %d failed\n", i);
      return 1;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    times.push_back(ms);
    std::printf("%.3f\n", ms);
  }
  print_times(std::move(times));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--plain")
    return plain_loop(argv[2], std::max(1, std::atoi(argv[3])));
  const bool desktop_proxy = argc == 4 && std::string(argv[3]) == "--desktop-proxy";
  if (argc != 3 && !desktop_proxy) {
    std::fprintf(stderr, "usage: %s INPUT COUNT [--desktop-proxy]\n       %s --plain URL COUNT\n", argv[0],
                 argv[0]);
    return 2;
  }
  const std::string input = argv[1];
  const int count = std::max(1, std::atoi(argv[2]));
  lurdek::app::ProxyLookup proxy_for;
  if (desktop_proxy) {
#ifdef LURDEK_BENCH_DESKTOP_PROXY
    proxy_for = [](std::string_view url) { return lurdek::shell::gtk::desktop_proxy_for(url); };
#else
    std::fprintf(stderr, "--desktop-proxy needs a build with the GTK shell\n");
    return 2;
#endif
  }

  lurdek::shell::testing::FakeBackend backend;
  lurdek::shell::Builder builder(backend);
  lurdek::app::manage_shared_states(builder);
  builder.invoke_handler([&proxy_for](lurdek::shell::AppHandle& app, lurdek::shell::CommandRequest request) {
    if (!proxy_for) return lurdek::app::dispatch_command(app, std::move(request));
    return lurdek::app::dispatch_command(app, std::move(request),
                                         [&proxy_for](const lurdek::url::Url& address) {
                                           return lurdek::app::fetch_desktop_info(address, proxy_for);
                                         });
  });
  auto built = builder.build(lurdek::config::AppContext{});
  if (!built) {
    std::fprintf(stderr, "the test double did not build: %s\n", built.error().c_str());
    return 1;
  }
  auto& app = *backend.app();

  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    auto result = app.invoke("main", "check_address", {{"input", input}});
    while (!result->answered && app.drain() > 0) {
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (!result->answered || !result->ok) {
      std::fprintf(stderr, "call %d failed: %s\n", i, result->payload.c_str());
      return 1;
    }
    times.push_back(ms);
    std::printf("%.3f\n", ms);
  }
  print_times(std::move(times));
  return 0;
}
