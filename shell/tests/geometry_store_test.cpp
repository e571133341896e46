// Window geometry survives a save and load; a damaged file restores nothing rather than nonsense.
#include "lurdek/shell/common/geometry_store.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_dir.hpp"

namespace lurdek::shell::common {
namespace {

TEST(GeometryStore, SaveThenLoadGivesTheSameRecords) {
  test::TempDir temp;
  GeometryStore store(temp.path() / "de.lurdek.ai" / ".window-state.json");
  const GeometryMap windows{
      {"main", {1200, 800, -30, 40, true, true, false}},
      {"ansicht-1", {640, 480, 2147483647, -2147483647 - 1, false, false, true}},
  };
  ASSERT_TRUE(store.save(windows));
  EXPECT_EQ(store.load(), windows);
  std::ifstream in(store.file());
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find("visible"), std::string::npos);  // visibility is never remembered
}

TEST(GeometryStore, MissingOrDamagedFileGivesNoRecords) {
  const char* damaged[] = {
      "",
      "{",
      "[]",
      R"({"main": 3})",
      R"({"main":{"width":800,"height":600,"x":0,"y":0,"maximized":false,"decorated":true}})",  // no
                                                                                                // fullscreen
      R"({"main":{"width":-1,"height":600,"x":0,"y":0,"maximized":false,"decorated":true,"fullscreen":false}})",
      R"({"main":{"width":800.5,"height":600,"x":0,"y":0,"maximized":false,"decorated":true,"fullscreen":false}})",
      R"({"main":{"width":800,"height":600,"x":3000000000,"y":0,"maximized":false,"decorated":true,"fullscreen":false}})",
      R"({"main":{"width":800,"height":600,"x":0,"y":0,"maximized":"no","decorated":true,"fullscreen":false}})",
  };
  test::TempDir temp;
  GeometryStore store(temp.path() / ".window-state.json");
  EXPECT_TRUE(store.load().empty());  // no file yet
  for (const char* text : damaged) {
    std::ofstream(store.file(), std::ios::trunc) << text;
    EXPECT_TRUE(store.load().empty()) << text;
  }
  // Members the format does not name are ignored.
  std::ofstream(store.file(), std::ios::trunc)
      << R"({"main":{"width":800,"height":600,"x":1,"y":2,"maximized":false,"decorated":true,"fullscreen":false,"visible":true}})";
  const GeometryMap expected{{"main", {800, 600, 1, 2, false, true, false}}};
  EXPECT_EQ(store.load(), expected);
}

TEST(ClampToWorkArea, SizeAndPlaceFitTheArea) {
  const WorkArea area{0, 30, 1920, 1050};  // below a 30-pixel panel
  struct Case {
    WindowGeometry stored;
    WindowGeometry restored;
  };
  const Case cases[] = {
      {{1280, 860, 100, 100, false, true, false}, {1280, 860, 100, 100, false, true, false}},  // fits
      {{100000, 100000, 0, 0, false, true, false}, {1920, 1050, 0, 30, false, true, false}},
      {{4294967295u, 4294967295u, 2147483647, 2147483647, true, false, true},
       {1920, 1050, 0, 30, true, false, true}},
      {{1280, 860, -5000, -5000, false, true, false}, {1280, 860, 0, 30, false, true, false}},
      {{1280, 860, 1800, 1000, false, true, false}, {1280, 860, 640, 220, false, true, false}},
      {{1280, 860, -2147483647 - 1, 500, false, true, false}, {1280, 860, 0, 220, false, true, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clamp_to_work_area(c.stored, area), c.restored)
        << c.stored.width << "x" << c.stored.height << "+" << c.stored.x << "+" << c.stored.y;
  }
  // A second monitor to the left of the first, at negative coordinates.
  EXPECT_EQ(clamp_to_work_area({800, 600, -3000, 0, false, true, false}, {-1280, 0, 1280, 1024}),
            (WindowGeometry{800, 600, -1280, 0, false, true, false}));
  // Without a known area the record stays.
  EXPECT_EQ(clamp_to_work_area({100000, 5, 1, 2, false, true, false}, {}),
            (WindowGeometry{100000, 5, 1, 2, false, true, false}));
}

TEST(ClampToWorkArea, DecorationsCountWithTheView) {
  // The stored size is the web view's; the menu bar and title bar around it must fit too.
  const WorkArea output{0, 0, 1600, 1000};
  const WorkArea below_panel{0, 30, 1920, 1050};
  struct Case {
    WindowGeometry stored;
    WorkArea area;
    Decorations decorations;
    WindowGeometry restored;
  };
  const Case cases[] = {
      // The issue's window: 4000 x 3000 on a 1600 x 1000 output, a 26-pixel menu bar and 37-pixel title bar.
      {{4000, 3000, 0, 0, false, true, false}, output, {0, 63}, {1600, 937, 0, 0, false, true, false}},
      // A frame of two 1-pixel sides, a 20-pixel title and a 5-pixel bottom, and a 25-pixel menu bar.
      {{4000, 3000, 0, 0, false, true, false}, output, {2, 50}, {1598, 950, 0, 0, false, true, false}},
      {{1280, 860, 100, 100, false, true, false},
       below_panel,
       {2, 50},
       {1280, 860, 100, 100, false, true, false}},
      // Pushed back in by the whole outer size, not only the view's.
      {{1280, 860, 1800, 1000, false, true, false},
       below_panel,
       {2, 50},
       {1280, 860, 638, 170, false, true, false}},
      {{1598, 950, 5, 5, false, true, false}, output, {2, 50}, {1598, 950, 0, 0, false, true, false}},
      {{4294967295u, 4294967295u, 2147483647, 2147483647, false, true, false},
       output,
       {4294967295u, 4294967295u},
       {0, 0, 0, 0, false, true, false}},  // decorations larger than the area leave no room, and do not wrap
      {{800, 600, -3000, 0, false, false, true},
       {-1280, 0, 1280, 1024},
       {10, 40},
       {800, 600, -1280, 0, false, false, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clamp_to_work_area(c.stored, c.area, c.decorations), c.restored)
        << c.stored.width << "x" << c.stored.height << "+" << c.stored.x << "+" << c.stored.y << " with "
        << c.decorations.width << "x" << c.decorations.height;
  }
}

TEST(GeometryStore, SaveStaysWithinTheReadLimit) {
  test::TempDir temp;
  GeometryStore store(temp.path() / ".window-state.json");
  GeometryMap windows{{"main", {1280, 860, 10, 20, false, true, false}}};
  for (int i = 1; i <= 10000; ++i)
    windows["ansicht-" + std::to_string(i)] = {640, 480, i, i, false, true, false};
  ASSERT_GT(encode_geometry(windows).size(), geometry_file_size_limit);
  ASSERT_TRUE(store.save(windows));
  EXPECT_LE(std::filesystem::file_size(store.file()), geometry_file_size_limit);
  const GeometryMap loaded = store.load();
  ASSERT_TRUE(loaded.contains("main"));  // readable again, with the main window's record
  EXPECT_EQ(loaded.at("main"), windows.at("main"));
  EXPECT_GT(loaded.size(), 1000u);
}

}  // namespace
}  // namespace lurdek::shell::common
