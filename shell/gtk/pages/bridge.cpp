/*
 * The native half of the page bridge. make_bridge_content_manager builds a content manager with
 * the page-world and relay scripts and a reply-capable message handler in the relay world, and
 * connect_bridge hooks on_script_message to it for one window. Each message is parsed, checked
 * against the per-start invoke key, and judged by decide_call using the caller's origin and window
 * label. It is then either run as a shell command on a worker or handed to the application's
 * dispatcher. Answers go through a shared BridgeReply, which settles the page's promise and drops
 * its WebKit references on the main thread.
 */
#include "pages/bridge.hpp"

#include <cstdio>

#include "lurdek/config/permissions.hpp"
#include "pages/bridge_scripts.hpp"
#include "pages/page_host.hpp"
#include "pages/scheme.hpp"
#include "pages/shell_commands.hpp"
#include "support/webkit_ptr.hpp"
#include "windows/view_window.hpp"

namespace lurdek::shell::gtk {
namespace {

// Sent both for an unparsable message and for a wrong key, so the page cannot tell which check
// failed.
constexpr const char* kInvalidCall = "invalid bridge call";
// The application that answers the calls of a content manager's pages.
constexpr const char* kPageHostKey = "lurdek-page-host";

// The pending reply of one call. WebKit's objects are touched and released on the main thread only.
class BridgeReply {
 public:
  // Both references are retained: the reply is answered later, and the JS context is needed then
  // to build the answer string.
  BridgeReply(MainThread& main, WebKitScriptMessageReply* reply, JSCContext* context)
      : main_(main), reply_(retain_ref(reply)), context_(retain_ref(context)) {}
  BridgeReply(const BridgeReply&) = delete;
  BridgeReply& operator=(const BridgeReply&) = delete;

  // The last owner may be dropped on a worker, for instance with the CommandRequest callback after
  // run_shell_command. The references are then taken out of their GRefs and unreferenced in a task
  // posted to the main thread. On the main thread the members release them directly.
  ~BridgeReply() {
    if (main_.is_current()) return;
    WebKitScriptMessageReply* reply = reply_.release();
    JSCContext* context = context_.release();
    // Each adopt_ref makes a temporary that unreferences its object at the end of its statement,
    // inside the posted task.
    main_.post([reply, context] {
      adopt_ref(reply);
      adopt_ref(context);
    });
  }

  // The JSON text resolves the page's promise; any other text rejects it.
  static void send(const std::shared_ptr<BridgeReply>& self, bool ok, std::string payload) {
    (void)self->main_.run([self, ok, payload = std::move(payload)] {
      if (ok) {
        // The payload goes to the page as a string, not a value: the page world's listener runs
        // JSON.parse on it. A success payload must therefore be JSON text, for example "null" for
        // a command that only acts.
        auto value = adopt_ref(jsc_value_new_string(self->context_.get(), payload.c_str()));
        webkit_script_message_reply_return_value(self->reply_.get(), value.get());
      } else {
        // The relay receives this text as error.message and rejects the page's promise with it.
        webkit_script_message_reply_return_error_message(self->reply_.get(), payload.c_str());
      }
    });
  }

 private:
  MainThread& main_;
  GRef<WebKitScriptMessageReply> reply_;
  GRef<JSCContext> context_;
};

// After the length check, every byte pair is compared and the differences are ORed together, so
// the loop's time does not depend on where the first mismatch is. For example, "ab" against "ac"
// gives diff = 'b'^'c' = 1, which returns false. A length difference returns at once.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Returns FALSE without answering when the window is gone or the content manager carries no host;
// otherwise TRUE, with the reply settled now or later.
gboolean on_script_message(WebKitUserContentManager* content, JSCValue* value,
                           WebKitScriptMessageReply* raw_reply, gpointer data) {
  auto& window = *static_cast<ViewWindow*>(data);
  // Set by make_bridge_content_manager; a content manager built another way has none and is
  // ignored.
  auto* host = static_cast<PageHost*>(g_object_get_data(G_OBJECT(content), kPageHostKey));
  if (!window.alive() || !host) return FALSE;
  PageHost& app = *host;
  // Shared because the CommandRequest callback copies it: the reply lives until the last copy, on
  // whatever thread, is gone.
  auto reply = std::make_shared<BridgeReply>(app.main_thread(), raw_reply, jsc_value_get_context(value));

  std::optional<BridgeCall> call;
  // A non-string message, or one that cannot be turned into text, leaves call empty and is
  // rejected below.
  if (jsc_value_is_string(value)) {
    GUniquePtr<char> text(jsc_value_to_string(value));
    if (text) call = parse_bridge_call(text.get());
  }
  // The key proves the message came from this start's relay and not from some other script.
  if (!call || !same_text(call->key, app.invoke_key())) {
    BridgeReply::send(reply, false, kInvalidCall);
    return TRUE;
  }

  // The local test uses the origin the relay stamped from the calling document, together with the
  // calling window's label.
  const config::CallContext context{is_local_caller(*call), window.label()};
  const auto decision = config::decide_call(app.handle().context().permission_tables, call->command, context);
  if (decision == config::CallDecision::NotAllowed) {
    BridgeReply::send(reply, false, config::not_allowed_error(call->command));
    return TRUE;
  }
  CommandRequest request(
      call->command, std::move(call->args), window.label(),
      [reply](bool ok, std::string payload) { BridgeReply::send(reply, ok, std::move(payload)); });
  // The request is copied into the worker job and the host is taken by reference, so the job
  // outlives this handler while the reply stays open.
  if (decision == config::CallDecision::RunShellCommand) {
    app.handle().spawn([&app, request] { run_shell_command(app, request); });
    return TRUE;
  }
  // An exception from the dispatcher is logged and leaves taken false, so the page gets the
  // not-found error.
  bool taken = false;
  if (const auto& dispatcher = app.dispatcher()) {
    try {
      taken = dispatcher(app.handle(), request);
    } catch (...) {
      std::fprintf(stderr, "the command dispatcher failed\n");
    }
  }
  // Also reached when no dispatcher is set.
  if (!taken) request.reject(config::not_found_error(request.command()));
  return TRUE;
}

}  // namespace

// key, cmd, url and origin must all be JSON strings. A missing or null args becomes an empty
// object; any other args value is kept as it is. For example,
// {"key":"k","cmd":"app.name","url":"u","origin":"o"} yields args {}.
std::optional<BridgeCall> parse_bridge_call(std::string_view text) {
  // Bounded before parsing: the main thread must not build a tree of a message of any size.
  if (text.size() > bridge_message_limit) return std::nullopt;
  // With exceptions off, malformed text yields a discarded value instead of throwing.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto text_member = [&](const char* name) -> const std::string* {
    auto it = json.find(name);
    return it != json.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const std::string* key = text_member("key");
  const std::string* command = text_member("cmd");
  const std::string* href = text_member("url");
  const std::string* origin = text_member("origin");
  if (!key || !command || !href || !origin) return std::nullopt;
  BridgeCall call{*key, *command, nlohmann::json::object(), *href, *origin};
  if (auto it = json.find("args"); it != json.end() && !it->is_null()) call.args = std::move(*it);
  return call;
}

bool is_local_caller(const BridgeCall& call) {
  // The origin the calling document has itself, never the view's current address, which moves on as
  // soon as a new load starts.
  return call.origin == std::string(kLocalScheme) + "://" + std::string(kLocalHost);
}

// The host is stored on the content manager by address, so it must outlive it. Without
// global_bridge, the manager has the host but no scripts or handler, so no bridge message ever
// arrives. Both scripts run in the top frame at document start.
GRef<WebKitUserContentManager> make_bridge_content_manager(PageHost& app) {
  auto content = adopt_ref(webkit_user_content_manager_new());
  g_object_set_data(G_OBJECT(content.get()), kPageHostKey, &app);
  const auto& context = app.handle().context();
  if (!context.global_bridge) return content;
  const std::string page = page_world_script(context.global_scripts);
  const std::string relay = relay_world_script(app.invoke_key());
  auto page_script =
      adopt_ref(webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  auto relay_script = adopt_ref(webkit_user_script_new_for_world(
      relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kRelayWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(content.get(), page_script.get());
  webkit_user_content_manager_add_script(content.get(), relay_script.get());
  // Registered in the relay world only, so the page's own scripts cannot post to the handler.
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kMessageHandler,
                                                                         kRelayWorld);
  return content;
}

// The detailed signal name limits the connection to the bridge's handler. The window is passed by
// address and dereferenced on each message, so the connection must not outlive the ViewWindow
// object.
void connect_bridge(ViewWindow& window, WebKitUserContentManager* content) {
  const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), &window);
}

}  // namespace lurdek::shell::gtk
