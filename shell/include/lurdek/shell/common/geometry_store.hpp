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

// {"<label>":{"width":..,"height":..,"x":..,"y":..,"maximized":..,"decorated":..,"fullscreen":..}}
std::string encode_geometry(const GeometryMap& windows);
// None when the text breaks the format (a member missing or of the wrong type or range).
std::optional<GeometryMap> decode_geometry(std::string_view text);

class GeometryStore {
 public:
  explicit GeometryStore(std::filesystem::path file) : file_(std::move(file)) {}
  // A missing, unreadable or damaged file gives no records.
  GeometryMap load() const;
  Status save(const GeometryMap& windows) const;  // temporary file, then rename
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace lurdek::shell::common
