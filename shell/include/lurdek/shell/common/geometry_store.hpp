#pragma once
// Remembered window geometry: one record per window label in a JSON file. Visibility is never kept.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lurdek/expected.hpp"

namespace lurdek::shell::common {

struct WindowGeometry {
  std::uint32_t width = 0, height = 0;
  std::int32_t x = 0, y = 0;
  bool maximized = false;
  bool decorated = true;
  bool fullscreen = false;
  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

using GeometryMap = std::map<std::string, WindowGeometry>;

// A monitor's work area in the same physical pixels as WindowGeometry.
struct WorkArea {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
};

// What a window adds around its web view, in the same physical pixels: its menu bar, and the title
// bar and borders that the toolkit or the window manager draws.
struct Decorations {
  std::uint32_t width = 0, height = 0;
};

// The record (a web view's size, its window's outer place) made to fit the work area: the view with
// its decorations at most the area's size, the window inside it. Flags stay as they are.
WindowGeometry clamp_to_work_area(WindowGeometry record, const WorkArea& area,
                                  const Decorations& decorations = {});

// Bytes above which the file is not read; a save never writes more.
inline constexpr std::size_t geometry_file_size_limit = 1 << 20;

// {"<label>":{"width":..,"height":..,"x":..,"y":..,"maximized":..,"decorated":..,"fullscreen":..}}
std::string encode_geometry(const GeometryMap& windows);
// None when the text breaks the format (a member missing or of the wrong type or range).
std::optional<GeometryMap> decode_geometry(std::string_view text);

class GeometryStore {
 public:
  explicit GeometryStore(std::filesystem::path file) : file_(std::move(file)) {}
  // A missing, unreadable or damaged file gives no records.
  GeometryMap load() const;
  // Temporary file, then rename; records that would take the file past its read limit are left out
  // ("main" is kept first).
  Status save(const GeometryMap& windows) const;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace lurdek::shell::common
