#pragma once
// What the page bridge, the packed scheme and the shell's page commands need of the application.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lurdek/shell/app.hpp"
#include "pages/event_bus.hpp"
#include "windows/window_host.hpp"

namespace lurdek::shell::gtk {

class PageHost : public WindowHost {
 public:
  virtual AppHandle& handle() = 0;
  virtual const std::string& invoke_key() const = 0;
  virtual const CommandDispatcher& dispatcher() const = 0;
  virtual EventBus& events() = 0;
  virtual std::shared_ptr<ViewWindow> find_window(std::string_view label) = 0;
  virtual std::vector<std::shared_ptr<ViewWindow>> windows_in_order() = 0;
  // The last URL-open payload; main thread only.
  virtual std::optional<std::string> current_link() const = 0;
  // Writes the geometry file now (main thread); false without the facility.
  virtual bool save_geometry_now() = 0;
  virtual std::optional<std::string> geometry_file_name() const = 0;

 protected:
  ~PageHost() = default;
};

}  // namespace lurdek::shell::gtk
