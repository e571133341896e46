#pragma once
// A URL as separate components, the parser's working form; Parser turns it into a Url and back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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
  // A list path serialised ("/a/b"): every segment begins with its "/" and holds none, so the last
  // one starts at the last "/" and popping costs only the popped segment.
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  void set_scheme(std::string_view name) {
    scheme.assign(name);
    is_special = is_special_scheme(scheme);
    is_file = scheme == "file";
  }
  bool special() const { return is_special; }
  bool has_segments() const { return !path.empty(); }
  bool has_one_segment() const { return !path.empty() && path.rfind('/') == 0; }
  std::string_view first_segment() const {
    const std::size_t end = path.find('/', 1);
    return std::string_view(path).substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  void append_segment(std::string_view segment) {
    path.push_back('/');
    path.append(segment);
  }
  void pop_segment() { path.resize(path.rfind('/')); }
  void clear_path() { path.clear(); }
};

}  // namespace detail

// Converts between the record and the Url's compact form.
class Parser {
 public:
  static std::optional<Url> to_url(const detail::UrlRecord& record);
  // The same, taking over a long component's buffer when it has room for the whole href.
  static std::optional<Url> to_url(detail::UrlRecord&& record);
  static detail::UrlRecord to_record(const Url& url);

  // Components shorter than this are copied: taking a buffer over pays only for long ones.
  static constexpr std::size_t kInPlaceMinimum = 4096;

 private:
  static std::optional<Url> build(const detail::UrlRecord& record, detail::UrlRecord* movable);
};

}  // namespace lurdek::url
