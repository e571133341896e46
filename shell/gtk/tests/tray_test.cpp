// The tray as a tray host sees it on the session bus: the item registers with a watcher that appears
// after it, answers its properties, exports its menu over dbusmenu, and reports the host's calls.
#include "menus/tray.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "gui_harness.hpp"
#include "lurdek/shell/gtk/backend.hpp"
#include "menus/status_notifier.hpp"
#include "support/glib_ptr.hpp"

namespace lurdek::shell::gtk::testing {
namespace {

// Introspection data for the one watcher method the fake host serves; the item calls it with its
// service name.
constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  </interface>
</node>)xml";

// A tray host of its own on a private connection and thread: the watcher, and the calls a panel makes.
class FakeHost {
 public:
  // Its own main context keeps the host's bus traffic on the host thread, apart from the program's
  // default context.
  FakeHost() : context_(g_main_context_new()) {}
  ~FakeHost() { g_main_context_unref(context_); }

  // Runs on the host thread; every result goes to `lines`.
  void run(std::vector<std::string>& lines, std::string& error) {
    // Being the thread default makes the connection made below dispatch its callbacks on context_,
    // which talk iterates.
    g_main_context_push_thread_default(context_);
    GErrorOut failure;
    // A connection of its own, rather than the shared session bus, joins the bus as a separate
    // client with its own unique name, as a panel process would.
    GUniquePtr<gchar> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, failure.out()));
    if (address) {
      bus_ = adopt_ref(g_dbus_connection_new_for_address_sync(
          address.get(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, failure.out()));
    }
    if (!bus_) {
      // failure holds the error of whichever step failed: the address or the connection.
      error = std::string("no session bus: ") + failure.message();
    } else {
      talk(lines, error);
    }
    // The connection is dropped before the context is popped, on the thread that used it.
    bus_.reset();
    g_main_context_pop_thread_default(context_);
  }

 private:
  // Plays a panel in order: serve the watcher, take its name, wait up to 10 s for the item to
  // register, then read properties, read the menu, click two entries, wait for the mark, and call
  // the item's own methods. Each result is a line in `lines`; the first failure is kept in
  // `error`, and a missing property ends the run early.
  void talk(std::vector<std::string>& lines, std::string& error) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    // Static, because the registration can outlive this call. Only method calls are handled: the
    // handler keeps the service argument and the caller's unique name and answers with no value.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<FakeHost*>(data);
          const gchar* service = nullptr;
          g_variant_get(params, "(&s)", &service);
          self->registered_ = service;
          self->registered_sender_ = sender;
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    g_dbus_connection_register_object(bus_.get(), "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // The name is taken only after the item is running, so the item has to notice a watcher that
    // appears late.
    g_bus_own_name_on_connection(bus_.get(), sni_watcher_name, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                 nullptr, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (registered_.empty() && std::chrono::steady_clock::now() < deadline) {
      // The registration handler runs only while context_ is iterated.
      g_main_context_iteration(context_, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (registered_.empty()) {
      error = "the item never registered with the watcher";
      return;
    }
    // rfind at position 0 is a prefix test. A name with the item prefix gives a fixed line
    // whatever its suffix; any other name is printed as is.
    lines.push_back("registered " + std::string(registered_.rfind("org.kde.StatusNotifierItem-", 0) == 0
                                                    ? "under its well-known name"
                                                    : registered_));

    // g_variant_print with type annotations gives text such as "objectpath '/MenuBar'" and
    // "'lurdek-ai'".
    for (const char* name : {"Id", "Title", "Status", "ItemIsMenu", "Menu", "IconName"}) {
      GRef<GVariant> value = property(registered_, name, error);
      if (!value) return;
      GUniquePtr<gchar> text(g_variant_print(value.get(), TRUE));
      lines.push_back(std::string(name) + " " + text.get());
    }
    GRef<GVariant> tooltip = property(registered_, "ToolTip", error);
    if (!tooltip) return;
    const gchar* tip_title = nullptr;
    // ToolTip has the type (sa(iiay)ss): icon name, pixmaps, title, text, so child 2 is the title.
    g_variant_get_child(tooltip.get(), 2, "&s", &tip_title);
    lines.push_back(std::string("ToolTip title ") + tip_title);
    GRef<GVariant> pixmaps = property(registered_, "IconPixmap", error);
    if (!pixmaps) return;
    lines.push_back("IconPixmap " + pixmap_summary(pixmaps.get()));

    layout_lines(lines, error);
    for (const char* label : {"Stavrik öffnen", "Mit dem Computer starten"}) {
      // ids_ was filled from the labels by layout_lines; a label missing from the layout gives id
      // 0.
      const int id = ids_[label];
      // Menu calls go to the sender's unique name and /MenuBar; the Event arguments are id, event
      // name, data and timestamp.
      call(registered_sender_, "/MenuBar", "com.canonical.dbusmenu", "Event",
           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), error);
    }
    // The program sets the mark when it hears the click; the host sees it in the next layout.
    const auto deadline_mark = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::string> later;
    while (std::chrono::steady_clock::now() < deadline_mark) {
      later.clear();
      layout_lines(later, error);
      // later[2] is the third entry, the check item after "open" and the separator; it is read
      // again every 20 ms for up to 5 s.
      if (later.size() > 2 && later[2].ends_with("checkmark=1")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    lines.push_back("after the click: " + (later.size() > 2 ? later[2] : std::string("no layout")));
    // A Wayland panel hands over the token it got for the click before it calls Activate.
    GRef<GVariant> taken =
        call(registered_, sni_object_path, "org.kde.StatusNotifierItem", "ProvideXdgActivationToken",
             g_variant_new("(s)", "token-of-the-panel"), error);
    if (taken) lines.push_back("activation token taken");
    // Each call passes the same x and y (10, 20).
    for (const char* method : {"SecondaryActivate", "ContextMenu", "Activate"}) {
      call(registered_, sni_object_path, "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", 10, 20),
           error);
    }
    GRef<GVariant> scroll = call(registered_, sni_object_path, "org.kde.StatusNotifierItem", "Scroll",
                                 g_variant_new("(is)", 1, "vertical"), error);
    if (scroll) lines.push_back("scroll answered");
  }

  // A blocking call with a 5 s timeout; args is floating and consumed. An empty reference means
  // failure, and only the first error message is kept.
  GRef<GVariant> call(const std::string& name, const char* path, const char* interface, const char* method,
                      GVariant* args, std::string& error) {
    GErrorOut failure;
    GRef<GVariant> reply =
        adopt_ref(g_dbus_connection_call_sync(bus_.get(), name.c_str(), path, interface, method, args,
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, failure.out()));
    if (!reply && error.empty()) error = std::string(method) + ": " + failure.message();
    return reply;
  }

  GRef<GVariant> property(const std::string& name, const char* property_name, std::string& error) {
    // Properties.Get answers (v); the inner value is unwrapped below as a new reference that the
    // holder adopts.
    GRef<GVariant> reply = call(name, sni_object_path, "org.freedesktop.DBus.Properties", "Get",
                                g_variant_new("(ss)", "org.kde.StatusNotifierItem", property_name), error);
    if (!reply) return nullptr;
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    return adopt_ref(boxed);
  }

  // IconPixmap is a(iiay). Each icon adds "WxH N bytes", and with four bytes or more the first
  // pixel's bytes as sent, so a 32x32 icon reads "32x32 4096 bytes, first pixel ARGB …". Several
  // icons follow one another with no separator.
  static std::string pixmap_summary(GVariant* pixmaps) {
    std::string summary;
    GVariantIter iter;
    g_variant_iter_init(&iter, pixmaps);
    gint32 width = 0, height = 0;
    GVariant* bytes = nullptr;
    // "@ay" hands out a new reference to the byte array each time, released at the end of the loop
    // body.
    while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &bytes)) {
      gsize size = 0;
      const auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &size, 1));
      summary += std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(size) + " bytes";
      if (size >= 4) {
        summary += ", first pixel ARGB " + std::to_string(data[0]) + " " + std::to_string(data[1]) + " " +
                   std::to_string(data[2]) + " " + std::to_string(data[3]);
      }
      g_variant_unref(bytes);
    }
    return summary;
  }

  // GetLayout(parent 0, depth -1, all properties) answers (u(ia{sv}av)): child 1 is the root,
  // whose child 2 holds the entries, each a variant around (ia{sv}av). Missing keys keep the
  // defaults, standard type, enabled and state -1, so an entry reads "type label[ toggle=state][
  // disabled]".
  void layout_lines(std::vector<std::string>& lines, std::string& error) {
    const gchar* none[] = {nullptr};
    GRef<GVariant> reply = call(registered_sender_, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                g_variant_new("(ii^as)", 0, -1, none), error);
    if (!reply) return;
    GRef<GVariant> root = adopt_ref(g_variant_get_child_value(reply.get(), 1));
    GRef<GVariant> children = adopt_ref(g_variant_get_child_value(root.get(), 2));
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
      GRef<GVariant> boxed = adopt_ref(g_variant_get_child_value(children.get(), i));
      GRef<GVariant> child = adopt_ref(g_variant_get_variant(boxed.get()));
      gint32 id = 0;
      g_variant_get_child(child.get(), 0, "i", &id);
      GRef<GVariant> props = adopt_ref(g_variant_get_child_value(child.get(), 1));
      GVariantDict dict;
      g_variant_dict_init(&dict, props.get());
      const gchar* type = "standard";
      const gchar* label = "";
      const gchar* toggle = "";
      gint32 state = -1;
      gboolean enabled = TRUE;
      g_variant_dict_lookup(&dict, "type", "&s", &type);
      g_variant_dict_lookup(&dict, "label", "&s", &label);
      g_variant_dict_lookup(&dict, "toggle-type", "&s", &toggle);
      g_variant_dict_lookup(&dict, "toggle-state", "i", &state);
      g_variant_dict_lookup(&dict, "enabled", "b", &enabled);
      std::string line = std::string(type) + " " + label;
      if (*toggle) line += std::string(" ") + toggle + "=" + std::to_string(state);
      if (!enabled) line += " disabled";
      lines.push_back(line);
      // ids_ is keyed by label, so the clicks in talk find entries by their text.
      ids_[label] = id;
      g_variant_dict_clear(&dict);
    }
  }

  GMainContext* context_;
  GRef<GDBusConnection> bus_;
  std::string registered_;
  std::string registered_sender_;
  // Label to dbusmenu id, from the last layout read.
  std::map<std::string, int> ids_;
};

// The tray is built in setup before any watcher exists; a host thread then starts the watcher and
// plays the panel while the main loop runs, and it ends the app once the expected events have
// arrived or 5 s have passed.
TEST(Tray, RegistersWithALateWatcherAndReportsTheHostsCalls) {
  start_watchdog(60);
  TestAssets assets({{"/index.html", "<!doctype html>"}});
  auto backend = make_gtk_backend();
  // Guards `events`, which the menu and icon callbacks write while the host thread counts it.
  std::mutex mutex;
  std::vector<std::string> events;  // what the program heard, on the main thread
  std::vector<std::string> host_lines;
  std::string host_error;
  std::thread host;
  std::atomic<bool> host_done = false;

  Builder builder(*backend);
  builder.setup([&](AppHandle& app) -> Status {
    TraySpec spec;
    spec.id = "lurdek-ai";
    spec.tooltip = "Lurdek AI";
    spec.icon = app.context().default_window_icon;
    spec.menu = {MenuEntry::item("open", "Stavrik öffnen"), MenuEntry::separator(),
                 MenuEntry::check("autostart", "Mit dem Computer starten", false),
                 MenuEntry::item("under_score", "A_b")};
    // Records whether the callback ran on the main thread; clicking "autostart" sets its mark,
    // which the host then reads as checkmark=1.
    spec.on_menu_event = [&](TrayIcon& tray, std::string_view id) {
      std::lock_guard lock(mutex);
      events.push_back(std::string("menu ") + std::string(id) +
                       (app.on_main_thread() ? " on main" : " elsewhere"));
      if (id == "autostart") (void)tray.set_checked("autostart", true);
    };
    spec.on_tray_event = [&](TrayIcon&, const TrayEvent& event) {
      std::lock_guard lock(mutex);
      events.push_back("icon button " + std::to_string(int(event.button)) +
                       (event.button_up ? " up" : " down"));
    };
    auto tray = app.build_tray(spec);
    if (!tray) return unexpected(tray.error());
    // A second tray is refused, and marking "open", which is no check item, fails; these become
    // the first two events.
    auto second = app.build_tray(spec);
    events.push_back("second tray: " + (second ? std::string("built") : second.error()));
    events.push_back("unknown mark: " + (*tray)->set_checked("open", true).error());

    // The watcher comes only now, as a panel that starts after the program.
    host = std::thread([&] {
      FakeHost fake;
      fake.run(host_lines, host_error);
      // Menu events arrive through the main loop after the host's call was answered: give them a moment.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < deadline) {
        {
          std::lock_guard lock(mutex);
          // 7 = the two setup lines, two menu clicks and three icon clicks.
          if (events.size() >= 7) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      host_done = true;
      (void)app.run_on_main([&app] { app.exit(0); });
    });
    return {};
  });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  const int status = (*app)->run([](AppHandle&, const RunEvent&) {});
  // Joined only after run, so the host thread's references to the locals stay valid until it has
  // finished.
  host.join();

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(host_done);
  EXPECT_EQ(host_error, "");
  // A fresh context carries the same default icon the program used.
  const auto& icon = test_context(assets).default_window_icon;
  // The host sees ARGB while the icon stores RGBA, so alpha (rgba[3]) comes first; the size is
  // width × height × 4, e.g. 32x32 gives 4096 bytes.
  const std::string pixmap = std::to_string(icon.width) + "x" + std::to_string(icon.height) + " " +
                             std::to_string(std::size_t(icon.width) * icon.height * 4) +
                             " bytes, first pixel ARGB " + std::to_string(icon.rgba[3]) + " " +
                             std::to_string(icon.rgba[0]) + " " + std::to_string(icon.rgba[1]) + " " +
                             std::to_string(icon.rgba[2]);
  EXPECT_EQ(host_lines, (std::vector<std::string>{
                            "registered under its well-known name",
                            "Id 'lurdek-ai'",
                            "Title 'Lurdek AI'",
                            "Status 'Active'",
                            "ItemIsMenu false",
                            "Menu objectpath '/MenuBar'",
                            "IconName ''",
                            "ToolTip title Lurdek AI",
                            "IconPixmap " + pixmap,
                            "standard Stavrik öffnen",
                            "separator ",
                            "standard Mit dem Computer starten checkmark=0",
                            "standard A__b",
                            "after the click: standard Mit dem Computer starten checkmark=1",
                            "activation token taken",
                            "scroll answered",
                        }));
  // Secondary and context clicks arrive as middle and right clicks; only Activate is the left one.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "second tray: the tray icon exists already",
                        "unknown mark: no check item \"open\"",
                        "menu open on main",
                        "menu autostart on main",
                        "icon button 2 up",
                        "icon button 1 up",
                        "icon button 0 up",
                    }));
}

// Without a session bus the tray is still built and its marks still work; the program only reports
// that the icon shows nowhere.
TEST(Tray, WithoutASessionBusTheTrayIsBuiltAndShowsNowhere) {
  start_watchdog(30);
  // No bus, so no tray host either: the program must still start.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", TRUE);
  TestAssets assets({{"/index.html", "<!doctype html>"}});
  auto backend = make_gtk_backend();
  std::string outcome;
  Builder builder(*backend);
  builder.setup([&](AppHandle& app) -> Status {
    TraySpec spec;
    spec.id = "lurdek-ai";
    spec.menu = {MenuEntry::check("autostart", "Mit dem Computer starten", false)};
    auto tray = app.build_tray(std::move(spec));
    if (!tray) return unexpected(tray.error());
    const Status marked = (*tray)->set_checked("autostart", true);
    outcome = std::string("built, mark ") + (marked ? "set" : marked.error());
    // Exiting from setup makes run return as soon as it starts.
    app.exit(0);
    return {};
  });
  auto app = builder.build(test_context(assets));
  ASSERT_TRUE(app) << app.error();
  ::testing::internal::CaptureStderr();
  const int status = (*app)->run([](AppHandle&, const RunEvent&) {});
  // Stderr is captured only around run, where the test expects the notice about the missing bus.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(outcome, "built, mark set");
  EXPECT_NE(err.find("tray icon shown nowhere: no session bus"), std::string::npos) << err;
}

}  // namespace
}  // namespace lurdek::shell::gtk::testing
