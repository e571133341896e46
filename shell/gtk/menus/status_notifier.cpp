/*
 * Publishes the tray icon as an org.kde.StatusNotifierItem object on a D-Bus connection and keeps
 * it registered with the StatusNotifierWatcher. export_on parses the introspection XML and
 * registers the object with a vtable whose C callbacks forward to property and method_called. It
 * then owns a pid-based well-known name and watches for the watcher. register_with_watcher acts
 * only when a name is settled and a watcher is present, so it is tried from name acquisition, name
 * loss and each watcher appearance, whichever completes the pair. Host calls are answered at once,
 * then passed on as SniCall values.
 */
#include "menus/status_notifier.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace lurdek::shell::gtk {
namespace {

// GDBus checks incoming method calls and property reads against this description; every property
// is read-only, which is why the vtable has no setter.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

struct NodeInfoFree {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

// Builds an a(iiay) array holding zero or one image. The byte array is made from a copy of the
// pixel data and handed to the builder as a floating value.
GVariant* pixmaps(const std::optional<SniPixmap>& pixmap) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (pixmap) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap->argb.data(), pixmap->argb.size(),
                                                sizeof(guint8));
    g_variant_builder_add(&builder, "(ii@ay)", pixmap->width, pixmap->height, bytes);
  }
  return g_variant_builder_end(&builder);
}

GVariant* empty_pixmaps() { return pixmaps(std::nullopt); }

void method_call(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                 const gchar* /*interface*/, const gchar* method, GVariant* /*parameters*/,
                 GDBusMethodInvocation* invocation, gpointer data) {
  static_cast<StatusNotifierItem*>(data)->method_called(method, invocation);
}

GVariant* get_property(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                       const gchar* /*interface*/, const gchar* name, GError** error, gpointer data) {
  // A null value from property becomes an UnknownProperty error for the caller.
  GVariant* value = static_cast<const StatusNotifierItem*>(data)->property(name);
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

const GDBusInterfaceVTable kVTable = {method_call, get_property, nullptr, {}};

void registered(GObject* source, GAsyncResult* result, gpointer /*data*/) {
  GErrorOut error;
  GRef<GVariant> reply =
      adopt_ref(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  // Cancellation comes from the destructor, so only other failures are reported.
  if (!reply && !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    std::fprintf(stderr, "tray icon not registered with the status notifier watcher: %s\n", error.message());
  }
}

}  // namespace

std::optional<SniPixmap> sni_pixmap(const config::Icon& icon) {
  const std::size_t pixels = std::size_t(icon.width) * icon.height;
  // Width and height must fit int32 for the protocol, and the buffer must hold exactly four bytes
  // per pixel: a 2x2 icon needs 16 bytes, and a 0-wide one is refused.
  if (pixels == 0 || icon.width > 0x7fffffffU || icon.height > 0x7fffffffU ||
      icon.rgba.size() != pixels * 4) {
    return std::nullopt;
  }
  SniPixmap pixmap{std::int32_t(icon.width), std::int32_t(icon.height), {}};
  pixmap.argb.resize(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* rgba = &icon.rgba[i * 4];
    std::uint8_t* argb = &pixmap.argb[i * 4];
    // Each pixel is reordered from R,G,B,A to A,R,G,B bytes: {10, 20, 30, 255} becomes {255, 10,
    // 20, 30}.
    argb[0] = rgba[3];
    argb[1] = rgba[0];
    argb[2] = rgba[1];
    argb[3] = rgba[2];
  }
  return pixmap;
}

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, StatusNotifierSpec spec,
                                       std::function<void(SniCall)> on_call)
    : bus_(retain_ref(bus)),
      spec_(std::move(spec)),
      on_call_(std::move(on_call)),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
      cancellable_(adopt_ref(g_cancellable_new())) {}

Expected<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::export_on(
    GDBusConnection* bus, StatusNotifierSpec spec, std::function<void(SniCall)> on_call) {
  GErrorOut error;
  std::unique_ptr<GDBusNodeInfo, NodeInfoFree> node(
      g_dbus_node_info_new_for_xml(kIntrospection, error.out()));
  if (!node) return unexpected(std::string("the tray icon's interface: ") + error.message());
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(bus, std::move(spec), std::move(on_call)));
  // The object is registered before any name is owned, so it exists under sni_object_path by the
  // time a watcher is given the name. The raw item pointer is the callbacks' data, and the
  // destructor unregisters before the item is freed.
  item->object_id_ = g_dbus_connection_register_object(bus, sni_object_path, node->interfaces[0], &kVTable,
                                                       item.get(), nullptr, error.out());
  // On failure the item is destroyed on return, and with owner_id_ and watcher_id_ still zero its
  // destructor only cancels.
  if (item->object_id_ == 0)
    return unexpected(std::string("the tray icon cannot be exported: ") + error.message());

  // With DO_NOT_QUEUE, name_lost is called at once when another connection holds the name, instead
  // of waiting for it.
  item->owner_id_ = g_bus_own_name_on_connection(
      bus, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer data) {
        static_cast<StatusNotifierItem*>(data)->name_acquired();
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        static_cast<StatusNotifierItem*>(data)->name_lost();
      },
      item.get(), nullptr);
  // A watcher may come (or come back, after a restart of the panel) at any time: register each time.
  item->watcher_id_ = g_bus_watch_name_on_connection(
      bus, sni_watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        static_cast<StatusNotifierItem*>(data)->watcher_appeared();
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        static_cast<StatusNotifierItem*>(data)->watcher_vanished();
      },
      item.get(), nullptr);
  return item;
}

StatusNotifierItem::~StatusNotifierItem() {
  // Cancelling first makes a pending RegisterStatusNotifierItem call finish as cancelled, which
  // registered does not report.
  g_cancellable_cancel(cancellable_.get());
  if (watcher_id_) g_bus_unwatch_name(watcher_id_);
  if (owner_id_) g_bus_unown_name(owner_id_);
  if (object_id_) g_dbus_connection_unregister_object(bus_.get(), object_id_);
}

GVariant* StatusNotifierItem::property(const char* name) const {
  const auto is = [name](const char* which) { return std::strcmp(name, which) == 0; };
  if (is("Category")) return g_variant_new_string("ApplicationStatus");
  if (is("Id")) return g_variant_new_string(spec_.id.c_str());
  if (is("Title")) return g_variant_new_string(spec_.title.c_str());
  if (is("Status")) return g_variant_new_string("Active");
  if (is("WindowId")) return g_variant_new_int32(0);
  if (is("IconThemePath")) return g_variant_new_string("");
  // When a pixmap is present it is the icon and the name is empty. Otherwise the themed fallback
  // name is given and IconPixmap is an empty array.
  if (is("IconName")) return g_variant_new_string(spec_.pixmap ? "" : fallback_icon_name);
  if (is("IconPixmap")) return pixmaps(spec_.pixmap);
  if (is("OverlayIconName") || is("AttentionIconName") || is("AttentionMovieName")) {
    return g_variant_new_string("");
  }
  if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) return empty_pixmaps();
  // The tuple is icon name, icon pixmaps, title and description; the tooltip text goes into the
  // title field.
  if (is("ToolTip")) return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), spec_.tooltip.c_str(), "");
  if (is("ItemIsMenu")) return g_variant_new_boolean(spec_.item_is_menu);
  if (is("Menu")) return g_variant_new_object_path(spec_.menu_path.c_str());
  // Any other name yields null, which get_property turns into an error.
  return nullptr;
}

void StatusNotifierItem::method_called(const char* method, GDBusMethodInvocation* invocation) {
  // Answered first: the host waits for the answer, and the program may end the loop in its handler.
  if (std::strcmp(method, "ProvideXdgActivationToken") == 0) {
    // The host's token for the Activate that follows: the window it brings to front may use it.
    const gchar* token = nullptr;
    // "&s" borrows the string from the call's parameters, so it is copied into provided_token_
    // before the reply below releases the invocation.
    g_variant_get(g_dbus_method_invocation_get_parameters(invocation), "(&s)", &token);
    provided_token_ = token ? token : "";
  }
  // Every method gets an empty reply, Scroll and ProvideXdgActivationToken included.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  std::optional<SniCall> call;
  if (std::strcmp(method, "Activate") == 0) call = SniCall::Activate;
  if (std::strcmp(method, "SecondaryActivate") == 0) call = SniCall::SecondaryActivate;
  if (std::strcmp(method, "ContextMenu") == 0) call = SniCall::ContextMenu;
  // Only Activate, SecondaryActivate and ContextMenu reach on_call_, and only after the reply has
  // been sent.
  if (call && on_call_) on_call_(*call);
}

void StatusNotifierItem::name_acquired() {
  registered_as_ = bus_name_;
  register_with_watcher();
}

void StatusNotifierItem::name_lost() {
  // Without the well-known name the connection's own name serves: watchers then look at the same path.
  if (!registered_as_.empty()) return;
  if (const char* unique = g_dbus_connection_get_unique_name(bus_.get())) {
    registered_as_ = unique;
    register_with_watcher();
  }
}

void StatusNotifierItem::watcher_appeared() {
  watcher_present_ = true;
  // Each appearance registers again, so a watcher that comes back learns of the item anew.
  register_with_watcher();
}

void StatusNotifierItem::watcher_vanished() { watcher_present_ = false; }

void StatusNotifierItem::register_with_watcher() {
  // The call is asynchronous: registered handles its reply, and cancellable_ stops it when the
  // item is destroyed. A timeout of -1 takes the default.
  if (!watcher_present_ || registered_as_.empty()) return;
  g_dbus_connection_call(bus_.get(), sni_watcher_name, "/StatusNotifierWatcher", sni_watcher_name,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", registered_as_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), registered, nullptr);
}

}  // namespace lurdek::shell::gtk
