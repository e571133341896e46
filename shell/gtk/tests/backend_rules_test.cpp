// The backend's decisions that need no window: accelerators, dialog answers, bridge messages, types.
#include <gtest/gtest.h>

#include "dialogs/alert.hpp"
#include "menus/dbus_menu.hpp"
#include "menus/menu_items.hpp"
#include "menus/status_notifier.hpp"
#include "pages/bridge.hpp"
#include "pages/bridge_scripts.hpp"
#include "pages/scheme.hpp"

namespace lurdek::shell::gtk {
namespace {

// Each case pairs accelerator text with the expected key and modifier mask, or nullopt where
// parsing must fail. The failing cases are an empty string, a trailing plus with no key, an
// unknown modifier, a key of two letters, a modifier written after the key, and F25.
TEST(Accelerator, ParsesTheShellNotation) {
  struct Case {
    const char* text;
    std::optional<std::pair<guint, unsigned>> expected;
  };
  // "Ctrl++" shows that a plus after the separator is taken as the key itself. Letters come out as
  // lowercase keysyms, so "R" yields GDK_KEY_r, and "Escape" alone parses with an empty mask.
  const Case cases[] = {
      {"CmdOrCtrl+R", std::pair{guint(GDK_KEY_r), unsigned(GDK_CONTROL_MASK)}},
      {"CommandOrControl+Shift+I", std::pair{guint(GDK_KEY_i), unsigned(GDK_CONTROL_MASK | GDK_SHIFT_MASK)}},
      {"Alt+F4", std::pair{guint(GDK_KEY_F4), unsigned(GDK_MOD1_MASK)}},
      {"Ctrl++", std::pair{guint(GDK_KEY_plus), unsigned(GDK_CONTROL_MASK)}},
      {"Escape", std::pair{guint(GDK_KEY_Escape), 0u}},
      {"", std::nullopt},
      {"CmdOrCtrl+", std::nullopt},
      {"Hyper+R", std::nullopt},
      {"CmdOrCtrl+Rr", std::nullopt},
      {"R+CmdOrCtrl", std::nullopt},
      {"F25", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    // ASSERT returns from the test on a mismatch. Below it, the two optionals are therefore either
    // both empty, which is skipped, or both set, so dereferencing c.expected only happens when it
    // holds a value.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->key, c.expected->first) << c.text;
    // The parsed modifiers are cast to unsigned to compare against the expected mask, which is
    // built by ORing GDK flags into an unsigned.
    EXPECT_EQ(unsigned(parsed->modifiers), c.expected->second) << c.text;
  }
}

// The second argument is the button count. An in-range response maps to itself. A delete event,
// sent for Escape or closing, maps to index 1 only when a second button exists. With one button,
// with GTK_RESPONSE_NONE, or with an index past the count such as 5 of 2, the result is -1.
TEST(Alert, ResponsesBecomeButtonIndexes) {
  EXPECT_EQ(alert_button_for_response(0, 2), 0);
  EXPECT_EQ(alert_button_for_response(1, 2), 1);
  EXPECT_EQ(alert_button_for_response(GTK_RESPONSE_DELETE_EVENT, 2), 1);  // Escape: the second button
  EXPECT_EQ(alert_button_for_response(GTK_RESPONSE_DELETE_EVENT, 1), -1);
  EXPECT_EQ(alert_button_for_response(GTK_RESPONSE_NONE, 2), -1);
  EXPECT_EQ(alert_button_for_response(5, 2), -1);
}

// A call parses only from a JSON object with string key, cmd, url and origin, and its args are
// carried into call->args. Each text in the loop breaks one of these rules: it is empty, an array,
// an empty object, has a numeric cmd, lacks key, lacks origin, or is cut off mid-object.
TEST(BridgeCall, OnlyTheRelaysMessageParses) {
  auto call = parse_bridge_call(
      R"({"key":"k","cmd":"resume","args":{"a":1},"url":"lurdek://localhost/index.html","origin":"lurdek://localhost"})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "resume");
  EXPECT_EQ(call->args, (nlohmann::json{{"a", 1}}));
  for (const char* text :
       {"", "[]", "{}", R"({"key":"k","cmd":1,"url":"u","origin":"o"})",
        R"({"cmd":"x","url":"u","origin":"o"})", R"({"key":"k","cmd":"x","url":"u"})", "{\"key\":"}) {
    EXPECT_FALSE(parse_bridge_call(text)) << text;
  }
}

// The limit is inclusive. A text padded to exactly bridge_message_limit bytes still parses, and
// one byte more is refused. The last case, over 16 MiB of padding, checks that a far larger text
// is refused too.
TEST(BridgeCall, MessagesOverTheLimitAreRefusedUnparsed) {
  const std::string head =
      R"({"key":"k","cmd":"echo","url":"lurdek://localhost/","origin":"lurdek://localhost","args":{"x":")";
  const std::string tail = "\"}}";
  // The padding is the limit minus the head and tail lengths, so head, padding and tail together
  // land exactly on the limit, as the ASSERT below confirms.
  const std::string at_limit =
      head + std::string(bridge_message_limit - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(at_limit.size(), bridge_message_limit);
  EXPECT_TRUE(parse_bridge_call(at_limit));
  const std::string over =
      head + std::string(bridge_message_limit - head.size() - tail.size() + 1, 'a') + tail;
  EXPECT_FALSE(parse_bridge_call(over));
  EXPECT_FALSE(parse_bridge_call(head + std::string(16u << 20, 'a') + tail));
}

TEST(BridgeCall, LocalOnlyForThePackedPagesOrigin) {
  struct Case {
    const char* url;
    const char* origin;
    bool local;
  };
  const Case cases[] = {
      {"lurdek://localhost/index.html", "lurdek://localhost", true},
      {"about:blank", "lurdek://localhost", true},  // a blank page opened by the local page keeps its origin
      {"lurdek://localhost/index.html", "null", false},
      {"https://firma.stavrik.lurdek.de/", "https://firma.stavrik.lurdek.de", false},
      {"lurdek://localhost/index.html", "https://firma.stavrik.lurdek.de", false},  // the origin decides
      {"lurdek://localhost.evil/index.html", "null", false},
      {"lurdek://localhost:1/index.html", "null", false},
      {"http://lurdek.localhost/", "http://lurdek.localhost", false},
      {"about:blank", "null", false},
  };
  for (const auto& c : cases) {
    // The aggregate order is key, command, args, url, origin. Only url and origin vary between
    // cases.
    BridgeCall call{"k", "resume", nlohmann::json::object(), c.url, c.origin};
    EXPECT_EQ(is_local_caller(call), c.local) << c.url << " " << c.origin;
  }
}

// find positions must rise in the configured order: core's freeze first, then each interface, and
// the freeze of the whole bridge object last. A list holding only Core must not mention the opener
// at all. The relay script must carry the key in single quotes, and the page-world script must
// never name messageHandlers.
TEST(BridgeScripts, InterfacesFollowTheConfiguredOrderAndTheKeyStaysInTheRelay) {
  const auto page = page_world_script({config::GlobalScript::Core, config::GlobalScript::Autostart,
                                       config::GlobalScript::LinkDelivery, config::GlobalScript::Opener,
                                       config::GlobalScript::WindowGeometry});
  const auto at = [&](const char* text) { return page.find(text); };
  // This guards against npos. Were the autostart text missing, npos, the largest size_t, would
  // make the EXPECT_LT comparisons around it pass or fail for the wrong reason.
  ASSERT_NE(at("bridge.autostart"), std::string::npos);
  EXPECT_LT(at("core: Object.freeze"), at("bridge.autostart"));
  EXPECT_LT(at("bridge.autostart"), at("bridge.deepLink"));
  EXPECT_LT(at("bridge.deepLink"), at("bridge.opener"));
  EXPECT_LT(at("bridge.opener"), at("bridge.windowState"));
  EXPECT_LT(at("bridge.windowState"), at("Object.freeze(bridge)"));
  EXPECT_EQ(page_world_script({config::GlobalScript::Core}).find("bridge.opener"), std::string::npos);
  const std::string key(64, 'a');
  EXPECT_NE(relay_world_script(key).find("'" + key + "'"), std::string::npos);
  EXPECT_EQ(page.find("messageHandlers"), std::string::npos);
}

// "/html" has no extension, so like "/README" it falls back to application/octet-stream. Only a
// real extension selects a type.
TEST(Scheme, ContentTypesByExtension) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html");
  EXPECT_EQ(content_type_for("/setup.css"), "text/css");
  EXPECT_EQ(content_type_for("/setup.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/lurdek-ai-logo.png"), "image/png");
  EXPECT_EQ(content_type_for("/README"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/html"), "application/octet-stream");
}

// Each RGBA pixel becomes ARGB by moving alpha to the front: 10,20,30,40 becomes 40,10,20,30. A
// zero width is refused, and so is any buffer whose length differs from width×height×4. A 2×2 icon
// needs 16 bytes but gets 8, and a 1×1 icon needs 4 but gets 8.
TEST(Tray, PixmapsAreArgbInNetworkOrderAndLabelsKeepTheirUnderscores) {
  static constexpr std::uint8_t kRgba[] = {10, 20, 30, 40, 50, 60, 70, 80};
  auto pixmap = sni_pixmap(config::Icon{2, 1, kRgba});
  ASSERT_TRUE(pixmap);
  EXPECT_EQ(pixmap->width, 2);
  EXPECT_EQ(pixmap->height, 1);
  EXPECT_EQ(pixmap->argb, (std::vector<std::uint8_t>{40, 10, 20, 30, 80, 50, 60, 70}));
  EXPECT_FALSE(sni_pixmap(config::Icon{0, 1, {}}));
  EXPECT_FALSE(sni_pixmap(config::Icon{2, 2, kRgba}));  // fewer bytes than the size needs
  EXPECT_FALSE(sni_pixmap(config::Icon{1, 1, kRgba}));  // more
  // Every underscore is doubled, so "A_b__c" becomes "A__b____c". A label with no underscores
  // passes through byte for byte, multi-byte text included.
  EXPECT_EQ(dbus_menu_label("A_b__c"), "A__b____c");
  EXPECT_EQ(dbus_menu_label("Anderen Betrieb einrichten \xE2\x80\xA6"),
            "Anderen Betrieb einrichten \xE2\x80\xA6");
}

}  // namespace
}  // namespace lurdek::shell::gtk
