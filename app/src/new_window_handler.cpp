#include "new_window_handler.hpp"

#include <string>

#include "js_dialogs.hpp"
#include "lurdek/core/navigation.hpp"
#include "shared_state.hpp"
#include "sign_in_start.hpp"
#include "webview_handlers.hpp"

namespace lurdek::app {
namespace {

shell::WindowBuilder view_window_builder(const shell::NewWindowRequest& request) {
  const std::uint64_t number = view_window_counter.fetch_add(1);
  shell::WindowBuilder builder;
  builder.label = "ansicht-" + std::to_string(number);
  builder.url = request.url;
  if (request.position) builder.position = request.position;
  builder.related_view = request.opener;  // shares the opener's cookies and storage
  builder.title = "Lurdek AI";
  // The page's own size request is not followed: every further window has the same size.
  builder.inner_size = shell::LogicalSize{view_window_width, view_window_height};
  return builder;
}

// One request per user activation, as browsers allow: the first uses it up, whatever it leads to.
bool use_activation(const std::optional<std::uint64_t>& activation) {
  if (!activation) return false;
  std::uint64_t used = last_used_activation.load();
  while (used < *activation) {
    if (last_used_activation.compare_exchange_weak(used, *activation)) return true;
  }
  return false;
}

}  // namespace

shell::NewWindowResponse handle_new_window(shell::AppHandle& app, const shell::NewWindowRequest& request) {
  if (!use_activation(request.user_activation)) return {};
  const core::Allowed allowed = allowed_snapshot(app);
  const core::Decision decision = core::decide_navigation(request.url, allowed);
  if (decision == core::Decision::SignIn) {
    // The sign-in page is never shown in the program, so no window is left empty for it.
    start_browser_sign_in(app, request.url);
    return {};
  }
  if (request.url.scheme() == "https" && core::same_origin_as_main(allowed, request.url)) {
    auto built = app.build_window(attach_webview_handlers(view_window_builder(request), app));
    if (!built) return {};  // nobody can act on it: the page simply gets no window
    std::shared_ptr<shell::WebViewWindow> window = std::move(built).value();
    install_js_dialogs(app, window);
    return {std::move(window)};
  }
  if (decision == core::Decision::OpenOutside) {
    open_in_browser(app, request.url.href());
  }
  return {};
}

}  // namespace lurdek::app
