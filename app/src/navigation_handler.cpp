#include "navigation_handler.hpp"

#include <string>

#include "log.hpp"
#include "lurdek/core/navigation.hpp"
#include "shared_state.hpp"
#include "sign_in_start.hpp"
#include "webview_handlers.hpp"

namespace lurdek::app {

namespace {

bool leaves_the_window(core::Decision decision) {
  return decision == core::Decision::SignIn || decision == core::Decision::OpenOutside;
}

// A local page starts over when it loads (the setup page opens the Stavrik again), so a history move
// back onto it that the user did not make would loop without end; only the user's own Back goes there.
bool unasked_return_to_local_page(const url::Url& target, const shell::NavigationCause& cause) {
  return cause.history && !cause.user_gesture && target.scheme() == core::local_page_scheme;
}

}  // namespace

shell::NavigationAnswer handle_navigation(shell::AppHandle& app, const url::Url& target,
                                          const shell::NavigationCause& cause) {
  core::Decision decision = core::decide_navigation(target, allowed_snapshot(app));
  if (leaves_the_window(decision)) {
    // Only the page's own frame may leave the window or start a sign-in; a frame's attempt is refused.
    if (cause.frame == shell::FrameOf::Unknown) return shell::NavigationAnswer::AskWhoseFrame;
    if (cause.frame == shell::FrameOf::Frame) decision = core::Decision::Block;
  }
  if (unasked_return_to_local_page(target, cause)) decision = core::Decision::Block;
  write_log("Navigation " + loggable_url(target) + ": " + std::string(core::decision_name(decision)));
  switch (decision) {
    case core::Decision::Allow:
      return shell::NavigationAnswer::Load;
    case core::Decision::SignIn:
      start_browser_sign_in(app, target);
      return shell::NavigationAnswer::Refuse;
    case core::Decision::OpenOutside:
      open_in_browser(app, target.href());
      return shell::NavigationAnswer::Refuse;
    case core::Decision::Block:
      return shell::NavigationAnswer::Refuse;
  }
  return shell::NavigationAnswer::Refuse;
}

}  // namespace lurdek::app
