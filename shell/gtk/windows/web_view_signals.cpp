// The web view's signals: every policy decision, new-window requests, page loads, script dialogs.
#include <strings.h>

#include <cstdio>
#include <utility>

#include "dialogs/script_dialog.hpp"
#include "lurdek/shell/common/start_trace.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

std::optional<url::Url> request_url(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return std::nullopt;
  return url::parse(uri);
}

// "attachment", alone or with parameters, case-insensitive: the server asks for a download.
bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* value = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (!value) return false;
  while (*value == ' ' || *value == '\t') ++value;
  return g_ascii_strncasecmp(value, "attachment", 10) == 0 &&
         (value[10] == '\0' || value[10] == ';' || value[10] == ' ' || value[10] == '\t');
}

// A response the view cannot show (application/octet-stream and the like) or that the server sends as an
// attachment becomes a download, which then passes the window's download handler; ignoring it would
// drop it without a trace.
void decide_response(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  if (!webkit_response_policy_decision_is_mime_type_supported(decision) || is_attachment(response)) {
    webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
  } else {
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  }
}

}  // namespace

// Every branch decides; what is not known is ignored. Once Exit has begun nothing more is let through.
gboolean ViewWindow::handle_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (host_.exiting()) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      auto target = request_url(webkit_navigation_action_get_request(action));
      bool allowed = false;
      if (target) {
        try {
          allowed = decide_navigation(*target, action);
        } catch (...) {
          allowed = false;
        }
      }
      common::trace_start_phase(allowed ? "navigation allowed " + label_ : "navigation refused " + label_);
      if (allowed) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Let WebKit go on to `create`, where the new-window handler decides.
      webkit_policy_decision_use(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      return TRUE;
    default:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
}

GtkWidget* ViewWindow::handle_create(WebKitNavigationAction* action) {
  if (!on_new_window_ || host_.exiting()) return nullptr;
  auto target = request_url(webkit_navigation_action_get_request(action));
  if (!target) return nullptr;
  // WebKitGTK hands the window features to the new view only after this signal (ready-to-show),
  // so the request carries none; a page-requested position is applied there.
  NewWindowRequest request{*target, std::nullopt, std::nullopt,
                           std::make_shared<GtkRelatedView>(retain_ref(view_.get())),
                           user_activation(action)};
  NewWindowResponse response;
  try {
    response = on_new_window_(request);
  } catch (...) {
    return nullptr;
  }
  auto* built = dynamic_cast<ViewWindow*>(response.window.get());
  if (!built || !built->alive() || built->related_opener() != view_.get()) return nullptr;
  return GTK_WIDGET(built->web_view());
}

void ViewWindow::handle_ready_to_show() {
  if (!alive()) return;
  GdkRectangle requested{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view_.get()), &requested);
  if (!builder_had_position_ && (requested.x != 0 || requested.y != 0) &&
      !compositor_places(GTK_WIDGET(window_))) {
    gtk_window_set_position(window_, GTK_WIN_POS_NONE);
    gtk_window_move(window_, requested.x, requested.y);
    intended_position_ = {requested.x, requested.y};
  }
  if (show_when_ready_) present(focus_when_ready_);
}

void ViewWindow::handle_load_changed(WebKitLoadEvent event) {
  if (!on_page_load_) return;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      start_unreported_ = true;
      load_failed_ = false;
      break;
    case WEBKIT_LOAD_COMMITTED:
      // The URI did not change (a reload, or a load the program started): report it now.
      if (start_unreported_) report_load_started();
      loading_uri_ = current_uri();
      committed_uri_ = loading_uri_;
      break;
    case WEBKIT_LOAD_FINISHED:
      if (std::exchange(load_failed_, false)) {
        loading_uri_.clear();
        break;
      }
      if (start_unreported_) report_load_started();
      // The view's URI may already name the next load (a navigation the program made meanwhile).
      report_page_load(loading_uri_.empty() ? current_uri() : loading_uri_, PageLoadEvent::Finished);
      loading_uri_.clear();
      break;
    default:
      break;
  }
}

void ViewWindow::handle_uri_changed() {
  if (is_refused_load(current_uri().c_str())) return;
  // Back to the shown page's URI before any commit: the load failed, and load-failed reports it.
  if (!committed_uri_.empty() && current_uri() == committed_uri_) return;
  if (on_page_load_ && start_unreported_) report_load_started();
}

std::string ViewWindow::current_uri() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  return uri ? uri : "";
}

void ViewWindow::report_load_started() {
  start_unreported_ = false;
  loading_uri_ = current_uri();
  report_page_load(loading_uri_, PageLoadEvent::Started);
}

void ViewWindow::report_page_load(const std::string& uri, PageLoadEvent event) {
  auto page = url::parse(uri);
  if (!page) return;
  auto keep = shared_from_this();
  try {
    on_page_load_(*this, *page, event);
  } catch (...) {
    std::fprintf(stderr, "the page-load handler failed\n");
  }
}

gboolean ViewWindow::handle_load_failed(const char* failing_uri, GError* error) {
  // A request the web process stopped for the program: the view keeps its page, and logs nothing.
  if (is_refused_load(failing_uri)) {
    load_failed_ = true;
    start_unreported_ = false;
    return TRUE;
  }
  // Every download ends its page load this way; no error page for it.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return TRUE;
  }
  note_failed_load(failing_uri);
  return TRUE;  // no error page of WebKit's: the view stays on the page it had
}

// A failed load was started, as the log says, but is never reported as loaded.
void ViewWindow::note_failed_load(const char* failing_uri) {
  load_failed_ = true;
  if (!on_page_load_ || !start_unreported_) return;
  start_unreported_ = false;
  report_page_load(failing_uri ? failing_uri : current_uri(), PageLoadEvent::Started);
}

gboolean ViewWindow::handle_script_dialog(WebKitScriptDialog* dialog) {
  if (!script_dialog_handler_) return FALSE;
  auto wrapped = std::make_shared<GtkScriptDialog>(host_.main_thread(), dialog);
  auto keep = shared_from_this();
  try {
    script_dialog_handler_(*this, wrapped);
  } catch (...) {
    std::fprintf(stderr, "the script-dialog handler failed\n");
  }
  return TRUE;
}

void ViewWindow::handle_web_view_close() {
  // window.close() of the page: the same close request as the window's close button.
  if (alive()) request_close();
}

}  // namespace lurdek::shell::gtk
