#include "pages/scheme.hpp"

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

#include "lurdek/config/app_context.hpp"
#include "lurdek/shell/common/start_trace.hpp"
#include "lurdek/url/url.hpp"
#include "pages/page_host.hpp"
#include "support/webkit_ptr.hpp"

namespace lurdek::shell::gtk {
namespace {

// An empty suffix always matches.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The message is passed through "%s", so text from the key is never read as a format string.
void finish_not_found(WebKitURISchemeRequest* request, const std::string& what) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", what.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Main thread: answers the request with the file's bytes, an HTML page with its policy header.
void finish_with(WebKitURISchemeRequest* request, const std::string& key, std::vector<std::uint8_t> bytes,
                 const std::string& policy) {
  // Read before the move below empties bytes.
  const gsize length = bytes.size();
  // The vector is moved to the heap and owned by the GBytes; the free function deletes it when the
  // last reference to the bytes goes, which may be after this function returns.
  auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
  auto data = adopt_ref(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
      owned));
  auto stream = adopt_ref(g_memory_input_stream_new_from_bytes(data.get()));
  auto response = adopt_ref(webkit_uri_scheme_response_new(stream.get(), gint64(length)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(content_type_for(key)).c_str());
  // Only HTML pages get a policy; other files, or a page with an empty policy, get no extra
  // headers.
  if (!policy.empty()) {
    // The response takes over the headers.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* raw_request, gpointer data) {
  auto& app = *static_cast<PageHost*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(raw_request);
  auto parsed = uri ? url::parse(uri) : std::nullopt;
  if (!parsed || parsed->host() != kLocalHost || parsed->port()) {
    finish_not_found(raw_request, "only lurdek://localhost/ is served");
    return;
  }
  std::string key(parsed->path());
  // "" and "/" map to "/index.html"; other paths keep their leading slash, e.g. "/css/app.css".
  if (key.empty() || key == "/") key = "/index.html";
  common::trace_start_phase("scheme request " + key);
  const config::AppContext& context = app.handle().context();
  // Without assets, the request is refused at once on the main thread and no worker is spawned.
  if (!context.page_assets) {
    finish_not_found(raw_request, "no packed pages");
    return;
  }
  // Decompressed on a worker; WebKit is answered on the main thread. The request's reference
  // travels with the job and is released on the main thread.
  WebKitURISchemeRequest* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(raw_request));
  // The key is copied into the job, and the host is taken by reference.
  app.handle().spawn([&app, request, key] {
    // One decompression per request; an HTML page's nonces are filled into the very body that is served.
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string policy;
    // If serve_page returns nothing, bytes stays empty and the request ends as not found.
    if (ends_with(key, ".html")) {
      if (auto page = config::serve_page(app.handle().context(), key)) {
        bytes = std::move(page->body);
        policy = std::move(page->policy);
      }
    } else {
      bytes = app.handle().context().page_assets->get(key);
    }
    // mutable so the bytes can be moved into finish_with; the reference taken before spawning is
    // adopted here and released when this task ends.
    app.main_thread().post([request, key, bytes = std::move(bytes), policy = std::move(policy)]() mutable {
      auto owned = adopt_ref(request);
      if (!bytes) {
        finish_not_found(owned.get(), "no packed file " + key);
        return;
      }
      finish_with(owned.get(), key, std::move(*bytes), policy);
    });
  });
}

}  // namespace

// The first matching suffix wins, and an unknown one falls back to application/octet-stream. For
// example, "/a.woff2" gives font/woff2 and "/app.js.map" gives octet-stream. "/x.json" does not
// end in ".js", so it gives application/json.
std::string_view content_type_for(std::string_view key) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},   {".css", "text/css"},      {".js", "text/javascript"},
      {".png", "image/png"},    {".svg", "image/svg+xml"}, {".json", "application/json"},
      {".ico", "image/x-icon"}, {".woff2", "font/woff2"},
  };
  for (const auto& t : kTypes) {
    if (ends_with(key, t.extension)) return t.type;
  }
  return "application/octet-stream";
}

void register_local_scheme(PageHost& app) {
  const std::string scheme(kLocalScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app.web_context());
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(app.web_context(), scheme.c_str(), serve, &app, nullptr);
}

}  // namespace lurdek::shell::gtk
