#pragma once
// Page listeners of the shell's events ("event.listen"), by window; read and written from workers.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lurdek::shell::gtk {

struct EventListener {
  std::uint64_t id = 0;
  std::string window_label;
  std::string event;
};

class EventBus {
 public:
  std::uint64_t listen(std::string window_label, std::string event);
  // False when no listener has that id in that window.
  bool unlisten(std::string_view window_label, std::uint64_t id);
  // The listeners of the event; with a target, only those of that window.
  std::vector<EventListener> listeners(std::string_view event, std::optional<std::string_view> target) const;
  void forget_window(std::string_view window_label);

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::vector<EventListener> listeners_;
};

}  // namespace lurdek::shell::gtk
