#include "desktop/opener.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <string>

#include "desktop/file_reveal.hpp"
#include "desktop/launch_context.hpp"
#include "support/glib_ptr.hpp"

namespace lurdek::shell::gtk {
namespace {

// Reaps xdg-open on the main loop when it ends; its failure can only be reported, never the URL.
void reap_xdg_open(GPid pid, gint status, gpointer) {
  GErrorOut error;
  if (!g_spawn_check_wait_status(status, error.out()))
    std::fprintf(stderr, "xdg-open failed: %s\n", error.message());
  g_spawn_close_pid(pid);
}

// An argument vector, never a shell: the URL is one argument whatever it holds. Not waited for,
// since without a desktop environment xdg-open runs the browser itself until it ends. The startup
// id goes along in the environment, so that the program it starts may come to front.
Status run_xdg_open(const std::string& target, const std::string& startup_id) {
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  GStrvPtr env = launch_environment(startup_id);
  GPid pid = 0;
  GErrorOut error;
  if (!g_spawn_async(nullptr, const_cast<char**>(argv), env.get(),
                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                 G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, &pid, error.out())) {
    return unexpected(std::string("xdg-open could not be started: ") + error.message());
  }
  g_child_watch_add(pid, reap_xdg_open, nullptr);
  return {};
}

}  // namespace

Status open_with_default_handler(std::string_view url, const std::string& startup_id) {
  // A leading "-" would read as an option of xdg-open.
  if (url.empty() || url.front() == '-') return unexpected(std::string("not a URL: ") + std::string(url));
  return run_xdg_open(std::string(url), startup_id);
}

Status reveal_in_file_manager(const std::filesystem::path& path, const std::string& startup_id) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return unexpected("no such file: " + path.string());
  GUniquePtr<char> uri(g_filename_to_uri(canonical.c_str(), nullptr, nullptr));
  if (!uri) return unexpected("no URI for " + canonical.string());
  // The main thread's one batch of files on their way to the file manager, for the process's life.
  static auto* const reveal = new FileReveal([](const std::string& folder, const std::string& id) {
    if (auto opened = run_xdg_open(folder, id); !opened) std::fprintf(stderr, "%s\n", opened.error().c_str());
  });
  reveal->add(uri.get(), canonical.parent_path().string(), startup_id);
  return {};
}

}  // namespace lurdek::shell::gtk

namespace lurdek::shell::gtk {

std::optional<std::string> desktop_proxy_for(std::string_view url) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (!resolver) return std::nullopt;
  GErrorOut error;
  GStrvPtr proxies(g_proxy_resolver_lookup(resolver, std::string(url).c_str(), nullptr, error.out()));
  if (error || !proxies || !proxies.get()[0]) return std::nullopt;
  const std::string first = proxies.get()[0];
  if (first == "direct://") return std::nullopt;
  return first;
}

}  // namespace lurdek::shell::gtk
