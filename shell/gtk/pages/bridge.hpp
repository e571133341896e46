#pragma once
// The native end of the page bridge: judges each call by the calling document's own origin (as the
// relay stamped it) and the permission tables, runs it and answers the page's promise.

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/glib_ptr.hpp"

namespace lurdek::shell::gtk {

class PageHost;
class ViewWindow;

struct BridgeCall {
  std::string key;
  std::string command;
  nlohmann::json args;
  std::string url;     // the calling document's location.href
  std::string origin;  // the calling document's location.origin
};

// Bytes of one relay message; a longer one is refused before it is parsed.
inline constexpr std::size_t bridge_message_limit = 1 << 20;

// None when the text is not the relay's message or is longer than bridge_message_limit.
std::optional<BridgeCall> parse_bridge_call(std::string_view text);
// Local: the calling document's origin is the packed pages' origin, lurdek://localhost.
bool is_local_caller(const BridgeCall& call);

// A content manager with the two scripts and the relay's message handler (none without a bridge).
GRef<WebKitUserContentManager> make_bridge_content_manager(PageHost& app);
void connect_bridge(ViewWindow& window, WebKitUserContentManager* content);

}  // namespace lurdek::shell::gtk
