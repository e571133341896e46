/*
 * Keeps a mutex-guarded list of page listeners, each an id, a window label and an event name. Ids
 * come from a counter starting at 1 and are not reused by one bus. listeners returns copies, so
 * callers use them after the lock is released, and forget_window drops all of one window's
 * entries.
 */
#include "pages/event_bus.hpp"

#include <algorithm>

namespace lurdek::shell::gtk {

std::uint64_t EventBus::listen(std::string window_label, std::string event) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  listeners_.push_back({id, std::move(window_label), std::move(event)});
  return id;
}

bool EventBus::unlisten(std::string_view window_label, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto before = listeners_.size();
  // The window label must match as well as the id, so one window cannot remove another's listener.
  std::erase_if(listeners_,
                [&](const EventListener& l) { return l.id == id && l.window_label == window_label; });
  return listeners_.size() != before;
}

std::vector<EventListener> EventBus::listeners(std::string_view event,
                                               std::optional<std::string_view> target) const {
  std::lock_guard lock(mutex_);
  std::vector<EventListener> found;
  for (const auto& l : listeners_) {
    if (l.event == event && (!target || l.window_label == *target)) found.push_back(l);
  }
  return found;
}

void EventBus::forget_window(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const EventListener& l) { return l.window_label == window_label; });
}

}  // namespace lurdek::shell::gtk
