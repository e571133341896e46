// The shell's web process extension: stops the guarded navigations in the web process, where each
// request shows whose frame sent it, and tells the page's view.
#include <webkit2/webkit-web-extension.h>

#include "lurdek/shell/common/start_trace.hpp"
#include "web_process/navigation_guard.hpp"

namespace lurdek::shell::gtk::web_process {
namespace {

// One per web process; the extension lives as long as the process.
GuardedUrls guarded;

const char* header(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  return headers ? soup_message_headers_get_one(headers, name) : nullptr;
}

void tell_view(WebKitWebPage* page, const char* name, GVariant* parameters) {
  // Floating message and parameters: the call takes them; no answer is awaited.
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, parameters), nullptr, nullptr,
                                       nullptr);
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  lurdek::shell::common::trace_start_phase("web process sends a request");
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri || !guarded.take(uri)) return FALSE;
  const bool page_document = is_page_document(header(request, "Sec-Fetch-Dest"));
  tell_view(page, stopped_message, g_variant_new("(sb)", uri, page_document));
  if (page_document) {
    webkit_uri_request_set_uri(request, refused_target);
    return FALSE;
  }
  return TRUE;  // a frame's request: cancelled, the frame stays empty
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  lurdek::shell::common::trace_start_phase("web page created");
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  tell_view(page, ready_message, nullptr);
}

void on_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(webkit_user_message_get_name(message), guard_message) != 0 || !parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
    return;
  }
  const char* url = nullptr;
  g_variant_get(parameters, "(&s)", &url);
  guarded.add(url);
}

}  // namespace
}  // namespace lurdek::shell::gtk::web_process

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  using namespace lurdek::shell::gtk::web_process;
  lurdek::shell::common::trace_start_phase("web process extension");
  auto* initial = const_cast<GVariant*>(data);
  if (initial && g_variant_is_of_type(initial, G_VARIANT_TYPE(initialization_type))) {
    GVariantIter iter;
    const char* url = nullptr;
    g_variant_iter_init(&iter, initial);
    while (g_variant_iter_next(&iter, "&s", &url)) guarded.add(url);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
}
