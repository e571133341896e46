/*
 * Installs a capture-phase click watcher and a plain message handler, both in the relay's isolated
 * world. on_link_click passes each reported link address to the window it was connected for.
 * add_link_click_watch is called once per content manager and connect_link_clicks once per window.
 * The watcher only reports trusted clicks on a[href] or area[href] ancestors of the target.
 * Because it listens in the capture phase at document start, it runs before any listener the page
 * adds.
 */
#include "pages/link_clicks.hpp"

#include <string>

#include "support/webkit_ptr.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

constexpr const char* kHandler = "lurdekLink";

// Only the user's own click (trusted) on a link of this document; synthetic clicks and script calls of
// click() are not trusted. Runs before the page's scripts, its listener first of all.
constexpr const char* kWatchScript = R"js((() => {
  const handler = window.webkit.messageHandlers.lurdekLink;
  window.addEventListener("click", (event) => {
    if (!event.isTrusted || !(event.target instanceof Element)) return;
    const link = event.target.closest("a[href], area[href]");
    if (link && typeof link.href === "string") handler.postMessage(link.href);
  }, true);
})();)js";

// Drops non-string values and addresses longer than link_click_limit (64 KiB, counted in UTF-8
// bytes); such a click gets no notice.
void on_link_click(WebKitUserContentManager* /*content*/, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return;
  GUniquePtr<char> text(jsc_value_to_string(value));
  if (!text || std::char_traits<char>::length(text.get()) > link_click_limit) return;
  static_cast<ViewWindow*>(data)->note_page_link_click(text.get());
}

}  // namespace

void add_link_click_watch(WebKitUserContentManager* content) {
  auto script = adopt_ref(webkit_user_script_new_for_world(kWatchScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                           kLinkClickWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  // Same world as the script, so only the watcher can post to this handler.
  webkit_user_content_manager_register_script_message_handler_in_world(content, kHandler, kLinkClickWorld);
}

void connect_link_clicks(ViewWindow& window, WebKitUserContentManager* content) {
  const std::string signal = std::string("script-message-received::") + kHandler;
  // The window is passed by address, so the connection must not outlive the ViewWindow object.
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_link_click), &window);
}

}  // namespace lurdek::shell::gtk
