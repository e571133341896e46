#pragma once
// The tray icon as a StatusNotifierItem on the session bus. It registers with the desktop's
// StatusNotifierWatcher whenever one is on the bus, also one that appears later; a host then shows it
// and calls Activate for a left click.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lurdek/config/app_context.hpp"
#include "lurdek/expected.hpp"
#include "support/glib_ptr.hpp"

namespace lurdek::shell::gtk {

// One image of IconPixmap: ARGB32 pixels in network byte order, row by row.
struct SniPixmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> argb;
};

// None for an image with no pixels or with fewer or more bytes than its size needs.
std::optional<SniPixmap> sni_pixmap(const config::Icon& icon);

struct StatusNotifierSpec {
  std::string id;
  std::string title;
  std::string tooltip;
  std::optional<SniPixmap> pixmap;  // none: the themed icon fallback_icon_name
  bool item_is_menu = false;        // true: a host opens the menu on a left click
  std::string menu_path;            // the object of the com.canonical.dbusmenu menu
};

inline constexpr const char* sni_object_path = "/StatusNotifierItem";
inline constexpr const char* sni_watcher_name = "org.kde.StatusNotifierWatcher";
inline constexpr const char* fallback_icon_name = "application-x-executable";

// The host's calls on the item that concern the program.
enum class SniCall { Activate, SecondaryActivate, ContextMenu };

class StatusNotifierItem {
 public:
  // Exports the item on the bus and starts watching for the watcher; main thread only. `on_call` runs
  // on the main thread after the host's call has been answered.
  static Expected<std::unique_ptr<StatusNotifierItem>> export_on(GDBusConnection* bus,
                                                                 StatusNotifierSpec spec,
                                                                 std::function<void(SniCall)> on_call);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // The well-known name the item is registered under ("org.kde.StatusNotifierItem-<pid>-1").
  const std::string& bus_name() const { return bus_name_; }
  // The activation token the host provided last (ProvideXdgActivationToken), once; empty when none.
  std::string take_provided_token() { return std::exchange(provided_token_, std::string()); }

  // The D-Bus side, for the C callbacks.
  GVariant* property(const char* name) const;
  void method_called(const char* method, GDBusMethodInvocation* invocation);
  void name_acquired();
  void name_lost();
  void watcher_appeared();
  void watcher_vanished();

 private:
  StatusNotifierItem(GDBusConnection* bus, StatusNotifierSpec spec, std::function<void(SniCall)> on_call);
  void register_with_watcher();

  GRef<GDBusConnection> bus_;
  StatusNotifierSpec spec_;
  std::function<void(SniCall)> on_call_;
  std::string bus_name_;
  std::string registered_as_;  // the name the watcher is given; empty until the name is settled
  GRef<GCancellable> cancellable_;
  guint object_id_ = 0;
  guint owner_id_ = 0;
  guint watcher_id_ = 0;
  bool watcher_present_ = false;
  std::string provided_token_;
};

}  // namespace lurdek::shell::gtk
