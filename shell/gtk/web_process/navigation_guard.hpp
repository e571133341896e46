#pragma once
// What the shell and its web process extension tell each other about navigations the UI process
// cannot place in a frame: WebKitGTK's navigation action has no frame flag, but in the web process the
// request a navigation sends carries its fetch destination ("document" for the page's own frame).
//
// For such a navigation the UI process names its URL as guarded (to every web process, and in the
// initialisation data of those still to come) and lets it go on; the extension stops the guarded
// request before it leaves the web process and reports whose it was.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace lurdek::shell::gtk::web_process {

// UI process -> every extension: parameters "(s)", one URL to guard.
inline constexpr const char* guard_message = "lurdek-guard";
// Extension -> the view of its page: parameters "(sb)", the stopped URL and whether the page's own
// frame sent it.
inline constexpr const char* stopped_message = "lurdek-stopped";
// Extension -> the view, once per page: the guard is in place in this page's web process.
inline constexpr const char* ready_message = "lurdek-ready";
// The page's own frame's stopped request is sent here instead: a scheme nobody serves, so the load
// fails and the view keeps the page it shows (a cancelled request would commit an empty one).
inline constexpr const char* refused_target = "lurdek-abgelehnt:";
// The initialisation data: "as", the URLs guarded when the web process starts.
inline constexpr const char* initialization_type = "as";

// The URLs guarded and not yet seen, oldest first; each is taken by the first request for it.
class GuardedUrls {
 public:
  static constexpr std::size_t limit = 512;  // a flood never makes it grow without end

  void add(std::string url);
  // True once for a guarded URL, which is then no longer guarded.
  bool take(std::string_view url);
  bool contains(std::string_view url) const;
  std::size_t size() const { return urls_.size(); }
  const std::deque<std::string>& urls() const { return urls_; }

 private:
  std::deque<std::string> urls_;
};

// Whether the request's fetch destination says a page's own frame sent it (not a frame's, not a
// resource's); missing or anything else counts as a frame's, so a doubt never opens a road.
bool is_page_document(const char* fetch_destination);

}  // namespace lurdek::shell::gtk::web_process
