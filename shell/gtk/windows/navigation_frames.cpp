// Whose frame a navigation is. WebKitGTK's navigation action has no frame flag; the shell's web process
// extension (web_process/) tells it from the request a navigation sends. Where the program's answer
// depends on the frame, the request is let start, the extension stops it before it leaves the web
// process and reports whose frame sent it, and the program answers then.
#include <cstdio>
#include <utility>

#include "web_process/navigation_guard.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

// A request the web process sends, which the extension can stop; other schemes never leave WebKit.
bool sends_a_request(const url::Url& target) {
  return target.scheme() == "http" || target.scheme() == "https";
}

// True once for a user's action on the view within `window_us`, which is then used up.
bool consume_recent(gint64& at, gint64 window_us) {
  const bool recent = at != 0 && g_get_monotonic_time() - at <= window_us;
  at = 0;
  return recent;
}

// A link dropped on the view by the user loads without WebKit's gesture flag; the drop counts as the
// gesture for the navigation that follows it closely.
bool consume_recent_drop(gint64& dropped_at) {
  return consume_recent(dropped_at, gint64{2} * G_USEC_PER_SEC);
}

// A history move carries no gesture flag either: the user's click, key or context-menu choice shortly
// before it counts as the gesture, once, so a page's own history moves never chain without the user.
bool consume_recent_input(gint64& input_at) { return consume_recent(input_at, gint64{5} * G_USEC_PER_SEC); }

}  // namespace

void ViewWindow::handle_drop() { dropped_at_ = g_get_monotonic_time(); }

void ViewWindow::handle_user_input() {
  user_activation_ = host_.next_user_activation();
  input_at_ = g_get_monotonic_time();
}

// The menu closes when the user picks Back or Forward, before that navigation is decided.
void ViewWindow::handle_context_menu_dismissed() { input_at_ = g_get_monotonic_time(); }

std::optional<std::uint64_t> ViewWindow::user_activation(WebKitNavigationAction* action) const {
  if (!webkit_navigation_action_is_user_gesture(action) || user_activation_ == 0) return std::nullopt;
  return user_activation_;
}

void ViewWindow::note_page_link_click(std::string uri) {
  page_link_ = std::move(uri);
  page_link_at_ = g_get_monotonic_time();
}

FrameOf ViewWindow::frame_of(const url::Url& target, const std::string& uri, const NavigationCause& cause) {
  // The program's own load of this view is the page's.
  if (!own_navigation_.empty() && std::exchange(own_navigation_, {}) == uri) return FrameOf::Page;
  // The user's click on this very link of the page's own document, told just before: the page's. The
  // first navigation with a gesture takes the click, whether it matches or not.
  if (cause.user_gesture && !cause.redirect && !page_link_.empty()) {
    const bool clicked = consume_recent(page_link_at_, G_USEC_PER_SEC) && page_link_ == uri;
    page_link_.clear();
    if (clicked) return FrameOf::Page;
  }
  // No request to stop: only the user's own click or drop lets it out, as before frames were told apart.
  if (!sends_a_request(target)) return cause.user_gesture ? FrameOf::Page : FrameOf::Frame;
  // Without the extension nobody can tell: a frame's, so that no frame gets a road out.
  return extension_ready_ ? FrameOf::Unknown : FrameOf::Frame;
}

bool ViewWindow::decide_navigation(const url::Url& target, WebKitNavigationAction* action) {
  if (!on_navigation_) return true;
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  const bool history =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
  NavigationCause cause{webkit_navigation_action_is_user_gesture(action) != FALSE ||
                            consume_recent_drop(dropped_at_) || (history && consume_recent_input(input_at_)),
                        webkit_navigation_action_is_redirect(action) != FALSE};
  cause.history = history;
  cause.frame = frame_of(target, uri, cause);
  const NavigationAnswer answer = on_navigation_(target, cause);
  if (answer != NavigationAnswer::AskWhoseFrame) return answer == NavigationAnswer::Load;
  if (cause.frame == FrameOf::Unknown && !uri.empty()) {
    probing_.add(uri);
    host_.guard_navigation(uri);
    return true;  // the extension stops the request; the answer comes with its report
  }
  cause.frame = FrameOf::Frame;
  return on_navigation_(target, cause) == NavigationAnswer::Load;
}

gboolean ViewWindow::handle_user_message(WebKitUserMessage* message) {
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, web_process::ready_message) == 0) {
    extension_ready_ = true;
    return TRUE;
  }
  if (g_strcmp0(name, web_process::stopped_message) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sb)"))) return TRUE;
  const char* uri = nullptr;
  gboolean page = FALSE;
  g_variant_get(parameters, "(&sb)", &uri, &page);
  // Only what this view let start to ask; nothing once Exit has begun.
  if (!probing_.take(uri) || host_.exiting() || !on_navigation_) return TRUE;
  auto target = url::parse(uri);
  if (!target) return TRUE;
  if (page) refused_uri_ = uri;  // its failed load is not the page's: no page-load line for it
  auto keep = shared_from_this();
  try {
    (void)on_navigation_(*target, NavigationCause{false, false, page ? FrameOf::Page : FrameOf::Frame});
  } catch (...) {
    std::fprintf(stderr, "the navigation handler failed\n");
  }
  return TRUE;
}

bool ViewWindow::is_refused_load(const char* uri) const {
  if (!uri) return false;
  return g_str_has_prefix(uri, web_process::refused_target) ||
         (!refused_uri_.empty() && refused_uri_ == uri) || probing_.contains(uri);
}

}  // namespace lurdek::shell::gtk
