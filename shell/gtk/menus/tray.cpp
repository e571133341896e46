/*
 * Joins a dbusmenu menu and a StatusNotifierItem into the program's tray icon. create exports the
 * menu first. Then, when a session bus is reachable, it exports the item that points hosts at the
 * menu's path. Both forward events through a raw pointer to the Tray, which owns them, so their
 * callbacks never outlive it. Host calls become TrayEvent clicks, and a left click is first
 * reported as an Activation carrying the host's token.
 */
#include "menus/tray.hpp"

#include <cstdio>

namespace lurdek::shell::gtk {

TrayEvent tray_event_for(SniCall call) {
  // The host reports a finished click; the program hears it once, as the button goes up.
  TrayEvent event;
  event.kind = TrayEvent::Kind::Click;
  event.button_up = true;
  switch (call) {
    case SniCall::Activate:
      event.button = TrayEvent::Button::Left;
      break;
    case SniCall::SecondaryActivate:
      // SecondaryActivate, the host's middle click, is reported as the middle button.
      event.button = TrayEvent::Button::Middle;
      break;
    case SniCall::ContextMenu:
      event.button = TrayEvent::Button::Right;
      break;
  }
  return event;
}

Expected<std::shared_ptr<Tray>> Tray::create(MainThread& main, const config::AppContext& context,
                                             TraySpec spec, std::function<void(Activation)> on_activation) {
  std::shared_ptr<Tray> tray(new Tray());
  Tray* self = tray.get();
  tray->main_ = &main;
  tray->on_menu_event_ = std::move(spec.on_menu_event);
  tray->on_tray_event_ = std::move(spec.on_tray_event);
  tray->on_activation_ = std::move(on_activation);

  // The menu is made before the bus is checked, so set_checked works even when the icon shows
  // nowhere.
  auto menu =
      DbusMenu::export_at(dbus_menu_path, spec.menu, [self](std::string_view id) { self->menu_chosen(id); });
  if (!menu) return unexpected(menu.error());
  tray->menu_ = std::move(*menu);

  GErrorOut error;
  GRef<GDBusConnection> bus = adopt_ref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) {
    // A desktop without a session bus has no tray host either: nothing could ever show the icon.
    std::fprintf(stderr, "tray icon shown nowhere: no session bus (%s)\n", error.message());
    return tray;
  }
  StatusNotifierSpec item_spec;
  // An empty id or tooltip falls back to the bundle identifier or the display name.
  item_spec.id = spec.id.empty() ? context.bundle_identifier : spec.id;
  item_spec.title = spec.tooltip.empty() ? context.display_name : spec.tooltip;
  item_spec.tooltip = spec.tooltip;
  if (spec.icon) item_spec.pixmap = sni_pixmap(*spec.icon);  // an image it cannot take is left out
  item_spec.item_is_menu = spec.menu_on_left_click;
  item_spec.menu_path = dbus_menu_path;
  auto item = StatusNotifierItem::export_on(bus.get(), std::move(item_spec),
                                            [self](SniCall call) { self->host_called(call); });
  if (!item) return unexpected(item.error());
  tray->item_ = std::move(*item);
  return tray;
}

Tray::~Tray() {
  // The item is withdrawn from the bus before the menu whose path it gives.
  item_.reset();
  menu_.reset();
}

Status Tray::set_checked(std::string_view item_id, bool checked) {
  // Off the main thread nothing is changed and an error is returned.
  if (!main_->is_current()) return unexpected(std::string("the tray is changed on the main thread"));
  if (!menu_->set_checked(item_id, checked))
    return unexpected("no check item \"" + std::string(item_id) + "\"");
  return {};
}

void Tray::menu_chosen(std::string_view id) {
  if (on_menu_event_) on_menu_event_(*this, id);
}

void Tray::host_called(SniCall call) {
  // The token is taken on every call, so one provided before a call other than Activate is dropped
  // with that call.
  std::string token = item_ ? item_->take_provided_token() : std::string();
  if (call == SniCall::Activate && on_activation_) on_activation_(Activation{std::move(token), true});
  if (!on_tray_event_) return;
  // The tray event comes after the activation, and its exceptions are stopped here because this
  // runs from a D-Bus callback.
  try {
    on_tray_event_(*this, tray_event_for(call));
  } catch (...) {
    std::fprintf(stderr, "the tray icon handler failed\n");
  }
}

}  // namespace lurdek::shell::gtk
