/*
 * Puts a status-area indicator on screen through libayatana-appindicator, with a GTK menu built
 * from the spec and an icon written as a PNG the indicator's host can load. Tray::create builds
 * the indicator, the menu and a TrayMenuActions. TrayMenuActions forwards chosen items to the
 * spec's callback and keeps the check items by id. set_checked, main thread only, changes a check
 * item's mark through that object without reporting it as a choice.
 */
#include "tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <map>

#include "gtk_app.hpp"
#include "lurdek/shell/common/paths.hpp"
#include "menu_items.hpp"

namespace lurdek::shell::gtk {

class TrayMenuActions final : public MenuActions {
 public:
  explicit TrayMenuActions(std::function<void(std::string_view)> on_menu_event)
      : on_menu_event_(std::move(on_menu_event)) {}

  void item_chosen(const std::string& id) override {
    // Choices made while set_mark is changing a mark are ignored, as is any choice when there is
    // no callback.
    if (setting_mark_ || !on_menu_event_) return;
    on_menu_event_(id);
  }
  void predefined_chosen(PredefinedItem) override {}
  // A second check item with the same id replaces the first one in the map.
  void check_item_made(const std::string& id, GtkCheckMenuItem* item) override { checks_[id] = item; }

  bool set_mark(std::string_view id, bool checked) {
    auto it = checks_.find(std::string(id));
    if (it == checks_.end()) return false;
    // Setting the mark activates the item in GTK; that is no choice of the user's.
    setting_mark_ = true;
    // The flag surrounds the call because GTK emits the activation synchronously inside it.
    gtk_check_menu_item_set_active(it->second, checked);
    setting_mark_ = false;
    return true;
  }

 private:
  std::function<void(std::string_view)> on_menu_event_;
  std::map<std::string, GtkCheckMenuItem*> checks_;
  bool setting_mark_ = false;
};

namespace {

// The icon as a PNG in the runtime folder, where the indicator's host can read it; none on failure.
std::optional<std::filesystem::path> write_icon(const config::AppContext& context, const config::Icon& icon,
                                                const std::string& name) {
  // The pixel buffer must hold exactly width x height x 4 RGBA bytes; a 16x16 icon needs 1024.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4) {
    return std::nullopt;
  }
  auto folder = common::runtime_dir(context.bundle_identifier);
  if (!folder) return std::nullopt;
  // The pixbuf borrows the bytes without copying or freeing them. That is enough here because it
  // is saved and released before returning.
  auto pixbuf =
      adopt_ref(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                         int(icon.height), int(icon.width * 4), nullptr, nullptr));
  const auto file = *folder / (name + ".png");
  GErrorOut error;
  if (!gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", error.out(), nullptr)) {
    std::fprintf(stderr, "tray icon not written: %s\n", error.message());
    return std::nullopt;
  }
  return file;
}

}  // namespace

Expected<std::shared_ptr<Tray>> Tray::create(GtkApp& app, TraySpec spec) {
  std::shared_ptr<Tray> tray(new Tray());
  tray->main_ = &app.main_thread();
  // An empty spec id falls back to the bundle identifier, and the icon is named after the id plus
  // "-tray".
  const std::string id = spec.id.empty() ? app.context().bundle_identifier : spec.id;
  const std::string icon_name = id + "-tray";
  std::optional<std::filesystem::path> icon_file;
  if (spec.icon) icon_file = write_icon(app.context(), *spec.icon, icon_name);

  // Without a written icon, the indicator uses a generic theme icon name.
  AppIndicator* indicator =
      app_indicator_new(id.c_str(), icon_file ? icon_name.c_str() : "application-x-executable",
                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) return unexpected(std::string("the tray icon could not be made"));
  tray->indicator_ = G_OBJECT(indicator);
  if (icon_file) {
    // The theme path is the PNG's folder, so the host finds icon_name.png there by name.
    app_indicator_set_icon_theme_path(indicator, icon_file->parent_path().c_str());
    app_indicator_set_icon_full(indicator, icon_name.c_str(), spec.tooltip.c_str());
  }
  app_indicator_set_title(indicator, spec.tooltip.c_str());

  tray->menu_ = gtk_menu_new();
  // The sunk reference keeps the menu alive for the Tray; the destructor both destroys the menu
  // and drops that reference.
  g_object_ref_sink(tray->menu_);
  tray->actions_ = new TrayMenuActions(std::move(spec.on_menu_event));
  own_menu_actions(tray->menu_, tray->actions_);
  fill_menu_shell(GTK_MENU_SHELL(tray->menu_), spec.menu, tray->actions_, nullptr);
  gtk_widget_show_all(tray->menu_);
  app_indicator_set_menu(indicator, GTK_MENU(tray->menu_));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

Tray::~Tray() {
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
  if (indicator_) g_object_unref(indicator_);
}

Status Tray::set_checked(std::string_view item_id, bool checked) {
  // Only the main thread may change the menu, and an unknown id is reported as an error rather
  // than ignored.
  if (!main_->is_current()) return unexpected(std::string("the tray is changed on the main thread"));
  if (!actions_->set_mark(item_id, checked))
    return unexpected("no check item \"" + std::string(item_id) + "\"");
  return {};
}

}  // namespace lurdek::shell::gtk
