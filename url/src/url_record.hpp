#pragma once
// A URL as separate components, the parser's working form; Parser turns it into a Url and back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lurdek/url/url.hpp"

namespace lurdek::url {

namespace detail {

bool is_special_scheme(std::string_view scheme);
// The special scheme's default port, or -1.
int default_port(std::string_view scheme);

struct UrlRecord {
  std::string scheme;  // written through set_scheme, which keeps the two flags below
  bool is_special = false;
  bool is_file = false;
  std::string username;
  std::string password;
  HostKind host_kind = HostKind::None;
  std::string host;  // serialised
  std::optional<std::uint16_t> port;
  bool opaque_path = false;
  // A list path serialised ("/a/b"), with the offset of each segment's "/", so popping is constant time.
  std::string path;
  std::vector<std::size_t> segment_starts;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  void set_scheme(std::string_view name) {
    scheme.assign(name);
    is_special = is_special_scheme(scheme);
    is_file = scheme == "file";
  }
  bool special() const { return is_special; }
  std::size_t segment_count() const { return segment_starts.size(); }
  std::string_view segment(std::size_t i) const {
    const std::size_t begin = segment_starts[i] + 1;
    const std::size_t end = i + 1 < segment_starts.size() ? segment_starts[i + 1] : path.size();
    return std::string_view(path).substr(begin, end - begin);
  }
  void append_segment(std::string_view segment) {
    segment_starts.push_back(path.size());
    path.push_back('/');
    path.append(segment);
  }
  void clear_path() {
    path.clear();
    segment_starts.clear();
  }
};

}  // namespace detail

// Converts between the record and the Url's compact form.
class Parser {
 public:
  static std::optional<Url> to_url(const detail::UrlRecord& record);
  static detail::UrlRecord to_record(const Url& url);
};

}  // namespace lurdek::url
