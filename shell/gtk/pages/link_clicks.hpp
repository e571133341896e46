#pragma once
// The user's clicks on links of the page's own document, told to its view before WebKit asks about the
// navigation they start: a script in the program's isolated world, in the top frame only, sees the click
// there, so that navigation is decided with its frame known and never has to be let start (which would
// stop the page's other loads, a fetch of its click handler among them).

#include <webkit2/webkit2.h>

#include <cstddef>

#include "pages/bridge_scripts.hpp"

namespace lurdek::shell::gtk {

class ViewWindow;

// The watch lives in the bridge relay's isolated world: each page builds one world of the program's
// less, and the page's own scripts reach neither handler.
inline constexpr const char* kLinkClickWorld = kRelayWorld;
// Longer link addresses are not told: their navigation goes the way of any other.
inline constexpr std::size_t link_click_limit = std::size_t{64} * 1024;

void add_link_click_watch(WebKitUserContentManager* content);
void connect_link_clicks(ViewWindow& window, WebKitUserContentManager* content);

}  // namespace lurdek::shell::gtk
