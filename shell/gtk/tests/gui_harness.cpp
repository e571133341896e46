/*
 * Shared helpers for the GUI tests: it packs pages with Brotli into PackedAssets and puts them
 * into the program's configuration, serves fixed pages from a thread over HTTP/1.0, turns
 * navigations to report.test into JSON, lists dialogs, schedules steps on the GLib main loop and
 * arms a watchdog. main_window joins report_of to a navigation handler, so a page's report reaches
 * the callback and the navigation is refused. A context from test_context keeps a pointer into its
 * TestAssets, so the assets must outlive it.
 */
#include "gui_harness.hpp"

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "lurdek/url/url.hpp"

namespace lurdek::shell::gtk::testing {

TestAssets::TestAssets(Files files) {
  for (const auto& [key, content] : files) {
    // The buffer gets the encoder's worst case plus a margin; size goes in as the capacity and
    // comes back as the bytes written, which resize keeps.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
    std::size_t size = out.size();
    // 22 is the Brotli window size (lgwin) argument; a failed compression aborts the test process.
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, content.size(),
                               reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data())) {
      std::fprintf(stderr, "brotli failed\n");
      std::abort();
    }
    out.resize(size);
    keys_.push_back(key);
    compressed_.push_back(std::move(out));
  }
  // Entries are built in a second pass, once keys_ and compressed_ no longer grow.
  for (std::size_t i = 0; i < keys_.size(); ++i) entries_.push_back({keys_[i], compressed_[i]});
  assets_ =
      std::make_unique<config::PackedAssets>(entries_, std::span<const std::string_view>(), page_hashes_);
}

config::AppContext test_context(const TestAssets& assets) {
  auto context = config::build_app_context(config::program_assets());
  if (!context) {
    std::fprintf(stderr, "no configuration: %s\n", context.error().c_str());
    std::abort();
  }
  // Only the page assets are swapped, and only as a pointer, so `assets` must live as long as the
  // context.
  context->page_assets = &assets.assets();
  return std::move(*context);
}

LoopbackServer::LoopbackServer(std::initializer_list<std::pair<const std::string, std::string>> pages)
    : pages_(pages) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address is zero-initialised, so port 0 lets the kernel pick a free port, which getsockname
  // reads back; any failed step aborts.
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("loopback server");
    std::abort();
  }
  port_ = ntohs(address.sin_port);
  // Written to by the destructor to wake the server thread's poll.
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  std::uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
  thread_.join();
  ::close(listen_fd_);
  ::close(stop_fd_);
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Serves one client at a time: it reads until the blank line that ends the headers (or end of
// input), takes the path between the first two spaces ("GET /a.bin HTTP/1.0" gives "/a.bin"),
// ignores any body and closes after one answer.
void LoopbackServer::serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Stopping wins even when a connection is waiting.
    if (fds[1].revents) return;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, std::size_t(n));
    }
    std::string path;
    if (auto space = request.find(' '); space != std::string::npos) {
      auto end = request.find(' ', space + 1);
      path = request.substr(space + 1, end - space - 1);
    }
    std::string response;
    // The size test needs at least one character before ".bin": "/x.bin" (6) counts, ".bin" alone
    // does not.
    const bool attachment = path.size() > 4 && path.substr(path.size() - 4) == ".bin";
    if (auto it = pages_.find(path); it != pages_.end() && attachment) {
      response =
          "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
          "Content-Disposition: attachment; filename=\"bericht.bin\"\r\nContent-Length: " +
          std::to_string(it->second.size()) + "\r\nConnection: close\r\n\r\n" + it->second;
    } else if (auto it = pages_.find(path); it != pages_.end()) {
      response = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                 std::to_string(it->second.size()) + "\r\nConnection: close\r\n\r\n" + it->second;
    } else {
      response = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    (void)!::write(client, response.data(), response.size());
    ::close(client);
  }
}

std::optional<nlohmann::json> report_of(const url::Url& target) {
  if (target.host() != "report.test") return std::nullopt;
  // Drops the leading "/" and percent-decodes, so "/%7B%7D" becomes "{}"; the non-throwing parse
  // marks bad JSON as discarded.
  auto json = nlohmann::json::parse(url::percent_decode(target.path().substr(1)), nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

std::vector<GtkWindow*> dialogs_of(GtkWindow* parent) {
  std::vector<GtkWindow*> found;
  // The list holds the toplevels without extra references, so only the list itself is freed.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    if (GTK_IS_DIALOG(l->data) && gtk_window_get_transient_for(GTK_WINDOW(l->data)) == parent)
      found.push_back(GTK_WINDOW(l->data));
  }
  g_list_free(toplevels);
  return found;
}

void run_steps(unsigned interval_ms, std::vector<std::function<void()>> steps) {
  if (steps.empty()) return;
  // The heap queue belongs to the timeout source: each tick runs the front step, and after the
  // last step it is deleted and the source removed. The first step also waits interval_ms. An
  // empty list returns early because the callback assumes a front.
  auto* queue = new std::vector<std::function<void()>>(std::move(steps));
  g_timeout_add(
      interval_ms,
      [](gpointer data) -> gboolean {
        auto* steps = static_cast<std::vector<std::function<void()>>*>(data);
        auto step = std::move(steps->front());
        steps->erase(steps->begin());
        step();
        if (!steps->empty()) return G_SOURCE_CONTINUE;
        delete steps;
        return G_SOURCE_REMOVE;
      },
      queue);
}

void start_watchdog(int seconds) {
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::fprintf(stderr, "watchdog: the test did not end within %d seconds\n", seconds);
    // _Exit skips destructors and exit handlers, so a hung main loop or a joined thread cannot
    // stop the process from ending with status 3. The thread is detached and never cancelled, so
    // the process must finish within the time either way.
    std::_Exit(3);
  }).detach();
}

WindowBuilder main_window(const std::string& href, std::function<void(const nlohmann::json&)> on_report) {
  WindowBuilder builder;
  builder.label = "main";
  // The URL is dereferenced unchecked, so href must parse.
  builder.url = *url::parse(href);
  builder.title = "Lurdek AI";
  builder.inner_size = LogicalSize{800, 600};
  builder.center = true;
  builder.on_navigation = [on_report](const url::Url& target, const NavigationCause&) {
    if (auto report = report_of(target)) {
      on_report(*report);
      return NavigationAnswer::Refuse;
    }
    return NavigationAnswer::Load;
  };
  return builder;
}

}  // namespace lurdek::shell::gtk::testing
