// Serialising a record into a Url's href with component offsets, and reading one back.

#include "url_record.hpp"

#include <cstdint>
#include <cstring>
#include <limits>

namespace lurdek::url {
namespace detail {

// -1 marks every scheme without a default port; these five schemes plus "file" are the special
// ones.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

bool is_special_scheme(std::string_view scheme) { return default_port(scheme) != -1 || scheme == "file"; }

}  // namespace detail

namespace {

enum class Part { None, Path, Query, Fragment };

// Writes the serialisation into `out`: appending, or, when one long component already lies at its
// place in `out` (moved there from the record), writing around it.
class HrefWriter {
 public:
  HrefWriter(std::string& out, Part in_place) : out_(out), in_place_(in_place) {}
  void put(std::string_view text) {
    if (in_place_ == Part::None) {
      out_.append(text);
    } else if (!text.empty()) {
      // In place, out_ was already resized to the full href length, so text overwrites bytes
      // instead of growing the string.
      std::memcpy(out_.data() + pos_, text.data(), text.size());
    }
    pos_ += text.size();
  }
  void put(char c) { put(std::string_view(&c, 1)); }
  void put(std::string_view text, Part part) {
    if (part != Part::None && part == in_place_) {
      // Steps over the component already moved to this position, leaving its bytes untouched.
      pos_ += in_place_size_;
    } else {
      put(text);
    }
  }
  void set_in_place_size(std::size_t size) { in_place_size_ = size; }
  std::uint32_t mark() const { return static_cast<std::uint32_t>(pos_); }

 private:
  std::string& out_;
  Part in_place_;
  std::size_t in_place_size_ = 0;
  // Bytes written so far, which is the current href offset; mark() hands it out as the Url's
  // 32-bit offsets.
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Url> Parser::to_url(const detail::UrlRecord& record) { return build(record, nullptr); }

// Passing the record as movable lets build take over one of its component buffers.
std::optional<Url> Parser::to_url(detail::UrlRecord&& record) { return build(record, &record); }

std::optional<Url> Parser::build(const detail::UrlRecord& record, detail::UrlRecord* movable) {
  Url url;
  std::string& out = url.href_;
  const std::string port_text = record.port ? std::to_string(*record.port) : std::string();
  const bool has_host = record.host_kind != HostKind::None;
  const bool has_userinfo = !record.username.empty() || !record.password.empty();
  // A hostless list path such as "//x" is written as "scheme:/.//x"; otherwise its leading "//"
  // would read back as a host.
  const bool dot_before_path = !has_host && !record.opaque_path && record.path.starts_with("//");
  const std::size_t before_path =
      record.scheme.size() + 1 +
      (has_host ? 2 + record.username.size() + (record.password.empty() ? 0 : 1) + record.password.size() +
                      (has_userinfo ? 1 : 0) + record.host.size() + (record.port ? 1 + port_text.size() : 0)
                : (dot_before_path ? 2 : 0));
  const std::size_t before_query = before_path + record.path.size();
  // The added 1s count the "?" and "#" separators.
  const std::size_t before_fragment = before_query + (record.query ? 1 + record.query->size() : 0);
  const std::size_t total = before_fragment + (record.fragment ? 1 + record.fragment->size() : 0);
  // Offsets are stored as uint32_t, so a longer href is refused rather than kept with truncated
  // offsets.
  if (total > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;

  // A long component whose buffer has room for everything becomes the href's buffer: the href then
  // needs no second long allocation.
  Part in_place = Part::None;
  std::size_t in_place_size = 0;
  if (movable != nullptr) {
    std::string* candidates[] = {&movable->path, movable->query ? &*movable->query : nullptr,
                                 movable->fragment ? &*movable->fragment : nullptr};
    const Part parts[] = {Part::Path, Part::Query, Part::Fragment};
    // Where each component starts in the final href; the +1 skips its "?" or "#".
    const std::size_t offsets[] = {before_path, before_query + 1, before_fragment + 1};
    for (int i = 0; i < 3; ++i) {
      std::string* c = candidates[i];
      // A candidate must be at least kInPlaceMinimum long, and its capacity must already hold the
      // whole href, so resizing it to total cannot reallocate.
      if (c == nullptr || c->size() < kInPlaceMinimum || c->capacity() < total) continue;
      // Among eligible candidates the longest wins; on equal size the earlier one is kept.
      if (in_place != Part::None && c->size() <= in_place_size) continue;
      in_place = parts[i];
      in_place_size = c->size();
    }
    for (int i = 0; i < 3; ++i) {
      if (parts[i] != in_place) continue;
      out = std::move(*candidates[i]);
      out.resize(total);
      // Shifts the component from the front to its final offset; source and destination may
      // overlap, hence memmove, and the writer then fills the bytes around it.
      std::memmove(out.data() + offsets[i], out.data(), in_place_size);
    }
  }
  // Without a taken-over buffer, out starts empty and one reservation covers every append.
  if (in_place == Part::None) out.reserve(total);
  HrefWriter w(out, in_place);
  w.set_in_place_size(in_place_size);

  w.put(record.scheme);
  url.scheme_end_ = w.mark();
  w.put(':');
  url.host_kind_ = record.host_kind;
  if (has_host) {
    w.put("//");
    url.username_begin_ = w.mark();
    w.put(record.username);
    url.username_end_ = w.mark();
    if (!record.password.empty()) w.put(':');
    url.password_begin_ = w.mark();
    w.put(record.password);
    url.password_end_ = w.mark();
    if (has_userinfo) w.put('@');
    url.host_begin_ = w.mark();
    w.put(record.host);
    url.host_end_ = w.mark();
    url.port_ = record.port;
    if (record.port) {
      w.put(':');
      w.put(port_text);
    }
  } else {
    // Without a host, all userinfo and host offsets collapse to one point, so their getters return
    // empty views.
    url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ = w.mark();
    url.host_begin_ = url.host_end_ = w.mark();
    // Without a host, a path starting with an empty segment would read back as a host.
    if (dot_before_path) w.put("/.");
  }
  url.opaque_path_ = record.opaque_path;
  url.path_begin_ = w.mark();
  // This put skips the in-place component instead of copying it.
  w.put(record.path, Part::Path);
  url.path_end_ = w.mark();
  if (record.query) {
    w.put('?');
    url.query_begin_ = w.mark();
    w.put(*record.query, Part::Query);
  }
  if (record.fragment) {
    w.put('#');
    url.fragment_begin_ = w.mark();
    w.put(*record.fragment, Part::Fragment);
  }
  return url;
}

// set_scheme recomputes the special and file flags; the "/." written before a hostless "//" path
// lies outside path() and is added back by build.
detail::UrlRecord Parser::to_record(const Url& url) {
  detail::UrlRecord record;
  record.set_scheme(url.scheme());
  record.username = url.username();
  record.password = url.password();
  record.host_kind = url.host_kind_;
  if (auto host = url.host()) record.host = *host;
  record.port = url.port_;
  record.opaque_path = url.opaque_path_;
  record.path = url.path();
  if (auto query = url.query()) record.query.emplace(*query);
  if (auto fragment = url.fragment()) record.fragment.emplace(*fragment);
  return record;
}

}  // namespace lurdek::url
