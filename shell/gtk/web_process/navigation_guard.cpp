/*
 * Keeps the guarded URLs as a bounded queue with exact string matching. add ignores a URL already
 * held and, when full, drops the oldest. take removes the first match and reports it only once.
 * contains only looks and never removes.
 */
#include "web_process/navigation_guard.hpp"

#include <algorithm>
#include <cstring>

namespace lurdek::shell::gtk::web_process {

void GuardedUrls::add(std::string url) {
  // A duplicate is ignored, so a URL named twice is still taken by only one request.
  if (std::find(urls_.begin(), urls_.end(), url) != urls_.end()) return;
  // At the limit the oldest entry is evicted first: with a limit of 512, the 513th distinct add
  // drops the first URL added.
  if (urls_.size() == limit) urls_.pop_front();
  urls_.push_back(std::move(url));
}

bool GuardedUrls::take(std::string_view url) {
  auto it = std::find(urls_.begin(), urls_.end(), url);
  if (it == urls_.end()) return false;
  urls_.erase(it);
  return true;
}

bool GuardedUrls::contains(std::string_view url) const {
  return std::find(urls_.begin(), urls_.end(), url) != urls_.end();
}

bool is_page_document(const char* fetch_destination) {
  return fetch_destination != nullptr && std::strcmp(fetch_destination, "document") == 0;
}

}  // namespace lurdek::shell::gtk::web_process
