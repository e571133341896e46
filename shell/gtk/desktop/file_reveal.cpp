/*
 * Gathers files to reveal into one batch and sends it, without waiting, to the session bus's
 * FileManager1.ShowItems. add() drops duplicate URIs and folders and restarts a single timeout.
 * When the timeout fires, send() moves the gathered state into a heap Batch. The Batch passes from
 * the g_bus_get callback to the ShowItems callback, and whichever callback ends the chain frees
 * it. When there is no bus or the call fails, every folder of the batch goes to open_folder
 * instead.
 */
#include "desktop/file_reveal.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

#include "support/glib_ptr.hpp"

namespace lurdek::shell::gtk {
namespace {

// One batch on its way over the bus; freed by the last callback.
struct Batch {
  std::vector<std::string> uris;
  std::vector<std::string> folders;
  std::string startup_id;
  FileReveal::OpenFolder open_folder;
};

void open_folders(const Batch& batch) {
  for (const auto& folder : batch.folders) batch.open_folder(folder, batch.startup_id);
}

void shown(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the ownership given up in got_bus; the batch is freed when this returns.
  std::unique_ptr<Batch> batch(static_cast<Batch*>(data));
  GErrorOut error;
  auto reply = adopt_ref(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (!reply) open_folders(*batch);  // no file manager on the bus, or it failed
}

void got_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Batch> batch(static_cast<Batch*>(data));
  GErrorOut error;
  auto bus = adopt_ref(g_bus_get_finish(result, error.out()));
  if (!bus) {
    open_folders(*batch);
    return;
  }
  // g_variant_new's ^as reads a NULL-terminated char* array; the pointers into batch->uris stay
  // valid until the variant has copied them.
  std::vector<const char*> uris;
  for (const auto& uri : batch->uris) uris.push_back(uri.c_str());
  uris.push_back(nullptr);
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris.data(), batch->startup_id.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, shown, batch.get());
  (void)batch.release();
}

}  // namespace

FileReveal::FileReveal(OpenFolder open_folder) : open_folder_(std::move(open_folder)) {}

FileReveal::~FileReveal() {
  // A timeout left pending would call send() on a destroyed object.
  if (timer_) g_source_remove(timer_);
}

void FileReveal::add(std::string uri, std::string folder, std::string startup_id) {
  const auto now = std::chrono::steady_clock::now();
  // Only the first file of a batch starts the clock for `longest`.
  if (uris_.empty()) first_ = now;
  if (std::find(uris_.begin(), uris_.end(), uri) == uris_.end()) uris_.push_back(std::move(uri));
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end())
    folders_.push_back(std::move(folder));
  if (!startup_id.empty()) startup_id_ = std::move(startup_id);  // the latest user action's
  if (timer_) g_source_remove(timer_);
  // Example: files arrive at 0 ms and 1800 ms. The first waits min(2000, 400) = 400 ms. The second
  // finds 200 ms left and waits min(200, 400) = 200 ms, so the batch goes out at 2000 ms. Past
  // `longest`, left is negative and clamps to 0.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first_ + longest - now);
  const auto wait = std::clamp(left, std::chrono::milliseconds(0), quiet);
  timer_ = g_timeout_add(
      guint(wait.count()),
      +[](gpointer self) -> gboolean {
        // Cleared first, because the source ends itself with G_SOURCE_REMOVE; neither the
        // destructor nor add() may remove it again.
        static_cast<FileReveal*>(self)->timer_ = 0;
        static_cast<FileReveal*>(self)->send();
        return G_SOURCE_REMOVE;
      },
      this);
}

void FileReveal::send() {
  auto batch = std::make_unique<Batch>(
      Batch{std::move(uris_), std::move(folders_), std::move(startup_id_), open_folder_});
  // Moved-from containers are valid but not surely empty, so clearing makes the next batch start
  // from nothing.
  uris_.clear();
  folders_.clear();
  startup_id_.clear();
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, got_bus, batch.release());
}

}  // namespace lurdek::shell::gtk
