// The single running instance: a second start hands over here, and its links reach the listeners.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "application/gtk_app.hpp"
#include "lurdek/shell/common/activation_token.hpp"
#include "lurdek/shell/common/paths.hpp"
#include "lurdek/shell/common/start_trace.hpp"
#include "lurdek/url/url.hpp"

namespace lurdek::shell::gtk {
namespace {

// This process's own arguments, the program path first, as a second start hands them over.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t begin = 0;
  while (begin < all.size()) {
    const std::size_t end = all.find('\0', begin);
    args.push_back(all.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return args;
}

}  // namespace

// The single-instance facility alone, first: a second start hands its arguments to the running
// instance and ends the process with status 0 here; otherwise this instance listens.
Status GtkApp::start_single_instance() {
  const SingleInstanceFacility* single = nullptr;
  for (const auto& facility : spec_.facilities) {
    if ((single = std::get_if<SingleInstanceFacility>(&facility))) break;
  }
  if (!single) return {};
  auto folder = common::runtime_dir(context_.bundle_identifier);
  if (!folder) return unexpected(folder.error());
  on_second_instance_ = single->on_second_instance;
  single_instance_ = std::make_unique<common::SingleInstance>(*folder / common::single_instance_socket_name);
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  // Taken before GTK could: the running instance needs it, or this one's first window does.
  std::string token = common::take_activation_token();
  auto outcome = single_instance_->hand_over_or_listen(
      common::SecondStart{own_arguments(), ec ? std::string() : cwd.string(), token},
      [this](common::SecondStart start) { spawn([this, start] { second_start(start); }); });
  if (!outcome) return unexpected(outcome.error());
  if (*outcome == common::SingleInstance::Outcome::HandedOver) {
    // The running instance has the arguments; this start ends before any window exists.
    std::fflush(nullptr);
    _exit(0);
  }
  if (!token.empty()) activation_.keep({std::move(token)});
  return {};
}

// On a worker: the links of the second start become one URL-open event, then the program's callback.
void GtkApp::second_start(common::SecondStart start) {
  common::trace_start_phase("second start received");
  // Posted first, so that the window this start brings to front (main, or the one showing a
  // returned link) presents itself with the launcher's token.
  if (!start.activation_token.empty()) {
    main_.post([this, token = std::move(start.activation_token)]() mutable {
      activation_.keep({std::move(token)});
    });
  }
  if (has_link_delivery_) deliver_links(start.args);
  if (on_second_instance_) {
    try {
      on_second_instance_(*this, std::move(start.args), std::move(start.cwd));
    } catch (...) {
      std::fprintf(stderr, "the second-start callback failed\n");
    }
  }
}

void GtkApp::deliver_links(const std::vector<std::string>& args) {
  nlohmann::json links = nlohmann::json::array();
  for (const auto& arg : args) {
    auto parsed = url::parse(arg);
    if (!parsed) continue;
    for (const auto& scheme : context_.url_schemes) {
      if (parsed->scheme() == scheme) links.push_back(parsed->href());
    }
  }
  if (links.empty()) return;
  main_.post([this, payload = links.dump()] {
    common::trace_start_phase("links delivered");
    current_links_ = payload;
    for (const auto& listener : open_url_listeners_) {
      try {
        listener(payload);
      } catch (...) {
        std::fprintf(stderr, "a URL-open listener failed\n");
      }
    }
  });
}

std::optional<std::string> GtkApp::current_link() const {
  if (current_links_.empty()) return std::nullopt;
  return current_links_;
}

void GtkApp::listen_open_url(std::function<void(std::string_view payload)> listener) {
  (void)main_.run([this, listener = std::move(listener)]() mutable {
    open_url_listeners_.push_back(std::move(listener));
  });
}

}  // namespace lurdek::shell::gtk
