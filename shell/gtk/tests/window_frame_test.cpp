// What a window adds around its content before it is first shown: the title bar GTK draws, and
// nothing invented where no window manager tells its frame.
#include "windows/window_frame.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gui_harness.hpp"

namespace lurdek::shell::gtk::testing {
namespace {

TEST(WindowFrame, CountsTheTitleBarGtkDrawsAndNoFrameWithoutAWindowManager) {
  start_watchdog(30);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  // Under Xvfb without a window manager nobody answers for a frame: none, and no wait for one.
  GtkWidget* plain = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(plain), gtk_label_new("ohne Rahmen"));
  const gint64 before = g_get_monotonic_time();
  const FrameSides none = window_frame(GTK_WINDOW(plain));
  EXPECT_LT(g_get_monotonic_time() - before, 100 * G_TIME_SPAN_MILLISECOND);
  EXPECT_EQ(none.left + none.right + none.top + none.bottom, 0);

  // A window whose decorations GTK draws: its title bar, measured before the window is shown.
  GtkWidget* decorated = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(decorated), gtk_label_new("mit Titelleiste"));
  GtkWidget* title_bar = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(title_bar), "Lurdek AI");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(title_bar), TRUE);
  gtk_window_set_titlebar(GTK_WINDOW(decorated), title_bar);
  gtk_widget_show_all(title_bar);
  const FrameSides drawn = window_frame(GTK_WINDOW(decorated));
  EXPECT_FALSE(gtk_widget_get_mapped(decorated));
  int title_height = 0;
  gtk_widget_get_preferred_height(title_bar, nullptr, &title_height);
  EXPECT_GT(title_height, 0);
  EXPECT_EQ(drawn.top, title_height);
  EXPECT_EQ(drawn.left + drawn.right + drawn.bottom, 0);

  // Shown, the title bar gets the height that was counted.
  gtk_widget_show_all(decorated);
  while (!gtk_widget_get_mapped(decorated)) g_main_context_iteration(nullptr, TRUE);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(gtk_widget_get_allocated_height(title_bar), drawn.top);

  // Undecorated, it has nothing around its content.
  gtk_window_set_decorated(GTK_WINDOW(plain), FALSE);
  const FrameSides undecorated = window_frame(GTK_WINDOW(plain));
  EXPECT_EQ(undecorated.left + undecorated.right + undecorated.top + undecorated.bottom, 0);
  gtk_widget_destroy(plain);
  gtk_widget_destroy(decorated);
}

}  // namespace
}  // namespace lurdek::shell::gtk::testing
