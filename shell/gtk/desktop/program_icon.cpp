#include "desktop/program_icon.hpp"

#include <gtk/gtk.h>

#include "support/glib_ptr.hpp"

namespace lurdek::shell::gtk {

void set_program_names(const config::AppContext& context) {
  g_set_prgname(context.bundle_identifier.c_str());
  g_set_application_name(context.display_name.c_str());
}

void set_program_class(const config::AppContext& context) {
  // GTK's start sets the class from the program name; set after it, it holds for every window.
  gdk_set_program_class(context.bundle_identifier.c_str());
}

void set_default_icon(const config::AppContext& context) {
  const char* name = context.bundle_identifier.c_str();
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name)) {
    gtk_window_set_default_icon_name(name);
    return;
  }
  const auto& icon = context.default_window_icon;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4)
    return;
  // The pixels stay in the program image for the whole process; the pixbuf only points at them.
  auto pixbuf =
      adopt_ref(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                         int(icon.height), int(icon.width * 4), nullptr, nullptr));
  gtk_window_set_default_icon(pixbuf.get());
}

}  // namespace lurdek::shell::gtk
