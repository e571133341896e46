#pragma once
// Saved files shown in the file manager over D-Bus (FileManager1.ShowItems) without waiting for it:
// files that come close after each other are shown in one call, so a burst of downloads opens one
// window; without a file manager each file's folder opens instead.

#include <glib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace lurdek::shell::gtk {

class FileReveal {
 public:
  // Opens a folder when no file manager answered: (folder, startup id).
  using OpenFolder = std::function<void(const std::string&, const std::string&)>;

  explicit FileReveal(OpenFolder open_folder);
  ~FileReveal();
  FileReveal(const FileReveal&) = delete;
  FileReveal& operator=(const FileReveal&) = delete;

  // Main thread. The file (a file:// URI and its folder) joins the batch now gathering; the batch is
  // sent once `quiet` passes without another file, or `longest` after its first file.
  void add(std::string uri, std::string folder, std::string startup_id);

  static constexpr std::chrono::milliseconds quiet{400};
  static constexpr std::chrono::milliseconds longest{2000};

 private:
  void send();

  OpenFolder open_folder_;
  std::vector<std::string> uris_;
  std::vector<std::string> folders_;
  std::string startup_id_;
  std::chrono::steady_clock::time_point first_{};
  guint timer_ = 0;
};

}  // namespace lurdek::shell::gtk
