#pragma once
// What the GUI tests of the GTK backend share: packed test pages, a loopback web server, reports that
// pages send by navigating to http://report.test/<json>, and a watchdog.

#include <gtk/gtk.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "lurdek/config/app_context.hpp"
#include "lurdek/shell/app.hpp"

namespace lurdek::shell::gtk::testing {

// Pages served at lurdek://localhost/<key>, packed the way the build packs the program's pages.
class TestAssets {
 public:
  using Files = std::initializer_list<std::pair<const std::string, std::string>>;
  explicit TestAssets(Files files);
  const config::PackedAssets& assets() const { return *assets_; }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> compressed_;
  std::vector<config::PackedEntry> entries_;
  std::vector<config::PageHashes> page_hashes_;
  std::unique_ptr<config::PackedAssets> assets_;
};

// The program's configuration with the test pages in place of the setup page.
config::AppContext test_context(const TestAssets& assets);

// An HTTP/1.0 server on 127.0.0.1 serving fixed pages (text/html; a path ending in ".bin" as an
// attachment named "bericht.bin") until destroyed.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::initializer_list<std::pair<const std::string, std::string>> pages);
  ~LoopbackServer();
  std::string url(const std::string& path) const;

 private:
  void serve();
  std::map<std::string, std::string> pages_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// The JSON a page reported, when the URL is a report.
std::optional<nlohmann::json> report_of(const url::Url& target);

// The visible or hidden dialogs transient for the window, in the order they were made.
std::vector<GtkWindow*> dialogs_of(GtkWindow* parent);

// Runs the steps one after the other from the main loop, `interval_ms` apart, so the X server and the
// window manager see each step before the next.
void run_steps(unsigned interval_ms, std::vector<std::function<void()>> steps);

// Ends the process with a message when a test hangs.
void start_watchdog(int seconds);

// A window builder for label "main" showing the URL, with a navigation handler that passes reports
// to `on_report` (and refuses them) and allows everything else.
WindowBuilder main_window(const std::string& href, std::function<void(const nlohmann::json&)> on_report);

}  // namespace lurdek::shell::gtk::testing
