#pragma once
// What a view window needs of the application that holds it; the application implements it.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/activation.hpp"
#include "lurdek/shell/common/geometry_store.hpp"
#include "lurdek/shell/menu.hpp"
#include "support/glib_ptr.hpp"
#include "support/main_thread.hpp"

namespace lurdek::shell::gtk {

class ViewWindow;

class WindowHost {
 public:
  virtual MainThread& main_thread() = 0;
  virtual WebKitWebContext* web_context() const = 0;
  virtual const std::optional<Menu>& menu() const = 0;
  virtual void menu_event(std::string_view id) = 0;
  virtual void predefined_menu_action(PredefinedItem item, ViewWindow& window) = 0;
  // The remembered geometry made to fit the screen with the decorations the window will have.
  using DecorationsOf = std::function<common::Decorations(const common::WindowGeometry& record)>;
  virtual std::optional<common::WindowGeometry> remembered_geometry(
      const std::string& label, const DecorationsOf& decorations) const = 0;
  // A destroyed window leaves the registry; its geometry is kept for the file written at Exit.
  virtual void window_destroyed(ViewWindow& window) = 0;
  // The content manager of a new view: the page bridge's scripts, its handler joined once the window exists.
  virtual GRef<WebKitUserContentManager> make_content_manager() = 0;
  virtual void connect_content(ViewWindow& window, WebKitUserContentManager* content) = 0;
  // Once Exit has begun the views decide, open and spawn nothing more.
  virtual bool exiting() const = 0;
  // Names the URL to every web process (those still to come included) as one to stop and report.
  virtual void guard_navigation(const std::string& url) = 0;
  // A new user activation (a click or key press), numbered upwards through the process.
  virtual std::uint64_t next_user_activation() = 0;
  // The activation kept for the next window brought to front, taken by it; none when none is kept.
  virtual std::optional<Activation> take_activation() = 0;
  // A window's own load has been asked for: what the windows need only once they show comes now, so
  // that it runs while the engine starts its processes.
  virtual void window_load_started() = 0;

 protected:
  ~WindowHost() = default;
};

}  // namespace lurdek::shell::gtk
