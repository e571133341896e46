#include "navigation_handler.hpp"

#include <string>

#include "log.hpp"
#include "lurdek/core/navigation.hpp"
#include "shared_state.hpp"
#include "sign_in_start.hpp"
#include "webview_handlers.hpp"

namespace lurdek::app {

bool handle_navigation(shell::AppHandle& app, const url::Url& target, const shell::NavigationCause& cause) {
  const core::Decision decision = core::decide_navigation(target, allowed_snapshot(app));
  write_log("Navigation " + loggable_url(target) + ": " + std::string(core::decision_name(decision)));
  switch (decision) {
    case core::Decision::Allow:
      return true;
    case core::Decision::SignIn:
      if (cause.user_gesture || cause.redirect) start_browser_sign_in(app, target);
      return false;
    case core::Decision::OpenOutside:
      if (cause.user_gesture) open_in_browser(app, target.href());
      return false;
    case core::Decision::Block:
      return false;
  }
  return false;
}

}  // namespace lurdek::app
