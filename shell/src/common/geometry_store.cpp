/*
 * Saves and loads window geometry (size, position and the maximized, decorated and fullscreen
 * flags) keyed by label, as one JSON object. decode_geometry accepts a document only if every
 * record has all seven members with the right type and range; one bad record rejects the whole
 * file. load then returns an empty map, as it does for a missing, unreadable or oversized file.
 * save writes atomically and, when the text exceeds geometry_file_size_limit, keeps only as many
 * records as fit. clamp_to_work_area shrinks and moves a record so the window with its decorations
 * lies inside a work area.
 */
#include "lurdek/shell/common/geometry_store.hpp"

#include <algorithm>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lurdek/shell/common/paths.hpp"

namespace lurdek::shell::common {
namespace {

// Yields a value only if it is an integer that fits T: for std::uint32_t, -1 or 4294967296 give
// nullopt, and 3.0 is refused because is_number_integer is false.
template <class T>
std::optional<T> integer_member(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number_integer()) return std::nullopt;
  // Non-negative parsed numbers are stored unsigned; reading them as 64-bit unsigned keeps values
  // above the int64 maximum exact before the range check.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(value);
  }
  const auto value = it->get<std::int64_t>();
  if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return std::nullopt;
  }
  return static_cast<T>(value);
}

std::optional<bool> bool_member(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace

std::string encode_geometry(const GeometryMap& windows) {
  nlohmann::json root = nlohmann::json::object();
  for (const auto& [label, g] : windows) {
    root[label] = {{"width", g.width},
                   {"height", g.height},
                   {"x", g.x},
                   {"y", g.y},
                   {"maximized", g.maximized},
                   {"decorated", g.decorated},
                   {"fullscreen", g.fullscreen}};
  }
  // Invalid UTF-8 in a label is replaced instead of making dump throw; the text ends with a
  // newline.
  return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<GeometryMap> decode_geometry(std::string_view text) {
  // Without exceptions a parse error gives a discarded value, which is not an object, so malformed
  // text returns nullopt.
  const auto root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return std::nullopt;
  GeometryMap windows;
  for (const auto& [label, record] : root.items()) {
    if (!record.is_object()) return std::nullopt;
    auto width = integer_member<std::uint32_t>(record, "width");
    auto height = integer_member<std::uint32_t>(record, "height");
    auto x = integer_member<std::int32_t>(record, "x");
    auto y = integer_member<std::int32_t>(record, "y");
    auto maximized = bool_member(record, "maximized");
    auto decorated = bool_member(record, "decorated");
    auto fullscreen = bool_member(record, "fullscreen");
    if (!width || !height || !x || !y || !maximized || !decorated || !fullscreen) return std::nullopt;
    windows.emplace(label, WindowGeometry{*width, *height, *x, *y, *maximized, *decorated, *fullscreen});
  }
  return windows;
}

GeometryMap GeometryStore::load() const {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file_, ec);
  // A missing file sets ec; the size check bounds what is read into memory.
  if (ec || size > geometry_file_size_limit) return {};
  std::ifstream in(file_, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return decode_geometry(text.str()).value_or(GeometryMap{});
}

WindowGeometry clamp_to_work_area(WindowGeometry record, const WorkArea& area,
                                  const Decorations& decorations) {
  // A zero-sized area leaves the record as stored.
  if (area.width == 0 || area.height == 0) return record;
  // Decorations wider than the area leave no room: the toolkit's minimum size then decides.
  const auto room = [](std::uint32_t extent, std::uint32_t taken) {
    return extent > taken ? extent - taken : 0U;
  };
  record.width = std::min(record.width, room(area.width, decorations.width));
  record.height = std::min(record.height, room(area.height, decorations.height));
  // In 64 bits: a far-off position plus a size must not wrap around.
  const auto place = [](std::int32_t at, std::uint64_t size, std::int32_t begin, std::uint32_t extent) {
    // Largest position that keeps the outer size inside: area x 0, width 1920, outer width 800
    // gives last 1120, so x 5000 becomes 1120 and x -300 becomes 0; an outer size wider than the
    // area gives last = begin.
    const std::int64_t last =
        std::int64_t{begin} + extent - std::int64_t(std::min<std::uint64_t>(size, extent));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(at, begin, last));
  };
  // The position uses the outer size, client size plus decorations, while width above excludes
  // them.
  record.x = place(record.x, std::uint64_t{record.width} + decorations.width, area.x, area.width);
  record.y = place(record.y, std::uint64_t{record.height} + decorations.height, area.y, area.height);
  return record;
}

Status GeometryStore::save(const GeometryMap& windows) const {
  std::string text = encode_geometry(windows);
  if (text.size() > geometry_file_size_limit) {
    // Too many records for the reader: the main window's, then as many others as fit.
    const auto kept_with = [&](std::size_t others) {
      GeometryMap kept;
      // kept_with(n) holds main plus n others in map order; with no main record it holds n + 1
      // records.
      if (auto main = windows.find("main"); main != windows.end()) kept.insert(*main);
      for (auto it = windows.begin(); it != windows.end() && kept.size() <= others; ++it) kept.insert(*it);
      return kept;
    };
    std::size_t fits = 0, too_many = windows.size();
    // Binary search for the largest count whose text fits: with 10 records, middle is 5, then 2 or
    // 7, until too_many is fits + 1.
    while (too_many - fits > 1) {
      const std::size_t middle = fits + (too_many - fits) / 2;
      (encode_geometry(kept_with(middle)).size() <= geometry_file_size_limit ? fits : too_many) = middle;
    }
    text = encode_geometry(kept_with(fits));
  }
  // Any trimmed text is written in place of the full one.
  return write_file_atomically(file_, text);
}

}  // namespace lurdek::shell::common
