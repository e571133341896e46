/*
 * Asks GDK's launch context for a startup id on behalf of a command line, and builds a child
 * environment that carries that id or none.
 */
#include "desktop/launch_context.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>

namespace lurdek::shell::gtk {

std::string startup_id_for_launch(const char* program) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GRef<GdkAppLaunchContext> context = adopt_ref(gdk_display_get_app_launch_context(display));
  GRef<GAppInfo> info =
      adopt_ref(g_app_info_create_from_commandline(program, program, G_APP_INFO_CREATE_NONE, nullptr));
  // Any missing piece yields the empty id rather than an error.
  if (!context || !info) return {};
  GUniquePtr<char> id(
      g_app_launch_context_get_startup_notify_id(G_APP_LAUNCH_CONTEXT(context.get()), info.get(), nullptr));
  return id ? std::string(id.get()) : std::string();
}

GStrvPtr launch_environment(const std::string& startup_id) {
  char** env = g_get_environ();
  // g_environ_setenv and g_environ_unsetenv may return a new array, so env takes each result in
  // turn.
  for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
    env = startup_id.empty() ? g_environ_unsetenv(env, name)
                             : g_environ_setenv(env, name, startup_id.c_str(), TRUE);
  }
  return GStrvPtr(env);
}

}  // namespace lurdek::shell::gtk
