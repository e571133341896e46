/*
 * Builds the allow-list for a Stavrik from its address and the identity origins, stores it in the
 * shared state, then sends the main window to the target. The order matters: the list is replaced
 * first, and a failure at any step ends the call with one of the header's sentences.
 */
#include "open_stavrik.hpp"

#include <utility>

#include "shared_state.hpp"

namespace lurdek::app {

core::Allowed allowed_for(const url::Url& address, const std::vector<std::string>& identity_origins) {
  core::Allowed allowed;
  // The address's origin goes in without a check, unlike the identity origins below, which are
  // skipped when they do not parse or have no https origin.
  allowed.main_origin = core::https_origin(address);
  for (const auto& entry : identity_origins) {
    const auto parsed = url::parse(entry);
    if (!parsed) continue;
    if (auto origin = core::https_origin(*parsed)) allowed.extra_origins.push_back(std::move(*origin));
  }
  return allowed;
}

Status open_stavrik(shell::AppHandle& app, const url::Url& address,
                    const std::vector<std::string>& identity_origins, url::Url target) {
  const bool replaced = app.state<SharedAllowed>().with_write(
      [&](core::Allowed& allowed) { allowed = allowed_for(address, identity_origins); });
  // When the shared state cannot be written, no window is touched and no navigation is started.
  if (!replaced) return unexpected(std::string(internal_error_sentence));

  const auto window = app.webview_window(main_window_label);
  if (!window) return unexpected(std::string(main_window_missing_sentence));
  if (!window->navigate(target)) return unexpected(std::string(open_failed_sentence));
  return {};
}

}  // namespace lurdek::app
