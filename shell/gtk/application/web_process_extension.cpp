// The shell's web process extension, found beside the program in its folder "web-process":
// every web process loads it with the URLs guarded so far. Without it no web process stops anything,
// the views never hear that it is ready, and so no frame gets a road out.
#include <cstdio>
#include <optional>
#include <string>

#include "application/gtk_app.hpp"
#include "support/glib_ptr.hpp"

namespace lurdek::shell::gtk {
namespace {

std::optional<std::string> extension_directory() {
  GUniquePtr<char> program(g_file_read_link("/proc/self/exe", nullptr));
  if (!program) return std::nullopt;
  GUniquePtr<char> beside(g_path_get_dirname(program.get()));
  GUniquePtr<char> folder(g_build_filename(beside.get(), LURDEK_WEB_PROCESS_FOLDER, nullptr));
  if (!g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) return std::nullopt;
  return std::string(folder.get());
}

// Emitted before each web process starts: it begins with every URL guarded so far.
void hand_guards_to_new_process(WebKitWebContext* context, gpointer data) {
  const auto& guarded = *static_cast<const web_process::GuardedUrls*>(data);
  GVariantBuilder urls;
  g_variant_builder_init(&urls, G_VARIANT_TYPE(web_process::initialization_type));
  for (const std::string& url : guarded.urls()) g_variant_builder_add(&urls, "s", url.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_builder_end(&urls));
}

}  // namespace

void GtkApp::use_web_process_extension() {
  auto folder = extension_directory();
  if (!folder) {
    std::fprintf(stderr, "the web process extension is missing: frames get no road out\n");
    return;
  }
  webkit_web_context_set_web_extensions_directory(web_context_, folder->c_str());
  g_signal_connect(web_context_, "initialize-web-extensions", G_CALLBACK(hand_guards_to_new_process),
                   &guarded_);
}

void GtkApp::guard_navigation(const std::string& url) {
  guarded_.add(url);
  // Floating: the call takes the message. It reaches each web process before any later load request.
  webkit_web_context_send_message_to_all_extensions(
      web_context_, webkit_user_message_new(web_process::guard_message, g_variant_new("(s)", url.c_str())));
}

}  // namespace lurdek::shell::gtk
