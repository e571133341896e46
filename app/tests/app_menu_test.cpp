/*
 * Tests the application menu. build_app_menu must yield four enabled German submenus with exactly
 * the expected predefined items, separators and the one reload item. The reload menu id must
 * reload the focused window other than main, or else main, and every other id must do nothing.
 * Menu structure is compared as text lines made by describe, and window effects are read from each
 * fake window's recorded operations.
 */
#include "app_menu.hpp"

#include <gtest/gtest.h>

#include "app_test_support.hpp"

namespace lurdek::app {
namespace {

using shell::MenuEntry;
using shell::PredefinedItem;
using testing::FakeProgram;

// One line per entry: "predefined <n> <label>", "item <id> <label> <accelerator>" or "separator".
std::vector<std::string> describe(const MenuEntry& submenu) {
  std::vector<std::string> lines;
  for (const MenuEntry& entry : submenu.children) {
    switch (entry.kind) {
      case MenuEntry::Kind::Predefined:
        lines.push_back("predefined " + std::to_string(static_cast<int>(entry.predefined)) + " " +
                        entry.label);
        break;
      case MenuEntry::Kind::Item:
        lines.push_back("item " + entry.id + " " + entry.label + " " + entry.accelerator);
        break;
      case MenuEntry::Kind::Separator:
        lines.push_back("separator");
        break;
      // A kind not matched above still yields a line, so an unexpected entry shows up as a
      // mismatch instead of vanishing.
      default:
        lines.push_back("other " + entry.label);
    }
    // Checked here so every child of every submenu is covered while it is listed.
    EXPECT_TRUE(entry.enabled) << entry.label;
  }
  return lines;
}

// Builds the same line describe writes for a predefined entry: the enum value cast to int, then
// the label.
std::string predefined(PredefinedItem which, const std::string& label) {
  return "predefined " + std::to_string(static_cast<int>(which)) + " " + label;
}

TEST(BuildAppMenu, HasTheFourGermanSubmenusWithTheirEntries) {
  FakeProgram program;
  auto menu = build_app_menu(*program.app);
  ASSERT_TRUE(menu);
  // The loop below indexes the submenus by position, so it relies on exactly four.
  ASSERT_EQ(menu->submenus.size(), 4u);

  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"Lurdek AI",
       {predefined(PredefinedItem::About, "Über Lurdek AI"), "separator",
        predefined(PredefinedItem::Hide, "Lurdek AI ausblenden"),
        predefined(PredefinedItem::HideOthers, "Andere ausblenden"),
        predefined(PredefinedItem::ShowAll, "Alle einblenden"), "separator",
        predefined(PredefinedItem::Quit, "Lurdek AI beenden")}},
      {"Bearbeiten",
       {predefined(PredefinedItem::Undo, "Widerrufen"), predefined(PredefinedItem::Redo, "Wiederholen"),
        "separator", predefined(PredefinedItem::Cut, "Ausschneiden"),
        predefined(PredefinedItem::Copy, "Kopieren"), predefined(PredefinedItem::Paste, "Einsetzen"),
        predefined(PredefinedItem::SelectAll, "Alles auswählen")}},
      {"Darstellung",
       {"item neu-laden Neu laden CmdOrCtrl+R", "separator",
        predefined(PredefinedItem::Fullscreen, "Vollbild")}},
      {"Fenster",
       {predefined(PredefinedItem::Minimize, "Im Dock ablegen"), predefined(PredefinedItem::Zoom, "Zoomen"),
        "separator", predefined(PredefinedItem::CloseWindow, "Fenster schließen")}},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const MenuEntry& submenu = menu->submenus[i];
    EXPECT_EQ(submenu.kind, MenuEntry::Kind::Submenu);
    EXPECT_EQ(submenu.label, expected[i].first);
    EXPECT_TRUE(submenu.enabled);
    // The label is streamed on failure to tell which submenu differed.
    EXPECT_EQ(describe(submenu), expected[i].second) << submenu.label;
  }
}

// The operation a fake window records when reload_view evaluates its script.
const std::string kReload = "eval window.location.reload()";

TEST(HandleAppMenu, ReloadsTheFocusedFurtherWindowAndLeavesMainAlone) {
  // Registers on_app_menu_event, so the event goes through the shell's menu dispatch instead of a
  // direct handle_app_menu call.
  FakeProgram program([](shell::Builder& builder) { builder.on_menu_event(on_app_menu_event); });
  auto main = program.window("main");
  auto first = program.window("ansicht-1");
  auto second = program.window("ansicht-2");
  main->state().focused = false;
  first->state().focused = false;
  // Only the second further window has focus, and main is unfocused, so the focused window is the
  // only target.
  second->state().focused = true;

  program.app->menu_event("neu-laden");

  EXPECT_TRUE(main->ops().empty());
  EXPECT_TRUE(first->ops().empty());
  EXPECT_EQ(second->ops(), std::vector<std::string>{kReload});
}

TEST(HandleAppMenu, ReloadsMainWithoutShowingItWhenNothingHasTheFocus) {
  FakeProgram program;
  // Main starts hidden so the test can check that reloading does not show it.
  auto main = program.window("main", /*visible=*/false);
  auto other = program.window("ansicht-1");
  other->state().focused = true;
  other->fail("is_focused", "kein Fenstersystem");  // an error counts as not focused

  handle_app_menu(*program.app, "neu-laden");

  // No window reports focus, so main is the fallback target, and it stays hidden.
  EXPECT_EQ(main->ops(), std::vector<std::string>{kReload});
  EXPECT_FALSE(main->state().visible);
  EXPECT_TRUE(other->ops().empty());
}

TEST(HandleAppMenu, DoesNothingWithoutMainAndWithoutFocus) {
  FakeProgram program;
  auto other = program.window("ansicht-1");
  other->state().focused = false;
  // Without a main window there is no fallback, so the unfocused window gets no operation.
  handle_app_menu(*program.app, "neu-laden");
  EXPECT_TRUE(other->ops().empty());
}

TEST(HandleAppMenu, DropsAFailedReload) {
  FakeProgram program;
  auto main = program.window("main");
  // The test requires that the failing eval neither escapes handle_app_menu nor records an
  // operation.
  main->fail("eval", "weg");
  handle_app_menu(*program.app, "neu-laden");
  EXPECT_TRUE(main->ops().empty());
}

TEST(HandleAppMenu, IgnoresEveryOtherId) {
  FakeProgram program;
  auto main = program.window("main");
  main->state().focused = true;
  // Other case, other words, a trailing space, a truncated id and the empty id show that the match
  // is exact, even with main focused.
  for (std::string_view id :
       {"reload", "Neu laden", "neu-laden ", "Neu-laden", "neu-lade", "", "quit", "open"}) {
    handle_app_menu(*program.app, id);
  }
  EXPECT_TRUE(main->ops().empty());
}

}  // namespace
}  // namespace lurdek::app
