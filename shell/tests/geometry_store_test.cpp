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

}  // namespace
}  // namespace lurdek::shell::common
