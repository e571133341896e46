// Serialising a record into a Url's href with component offsets, and reading one back.

#include "url_record.hpp"

#include <cstdint>
#include <limits>

namespace lurdek::url {
namespace detail {

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

bool is_special_scheme(std::string_view scheme) { return default_port(scheme) != -1 || scheme == "file"; }

}  // namespace detail

std::optional<Url> Parser::to_url(const detail::UrlRecord& record) {
  Url url;
  std::string& out = url.href_;
  const auto mark = [&out] { return static_cast<std::uint32_t>(out.size()); };
  std::size_t total = record.scheme.size() + record.username.size() + record.password.size() +
                      record.host.size() + record.path.size() + 16;
  if (record.query) total += record.query->size();
  if (record.fragment) total += record.fragment->size();
  if (total > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  out.reserve(total);

  out.append(record.scheme);
  url.scheme_end_ = mark();
  out.push_back(':');
  url.host_kind_ = record.host_kind;
  if (record.host_kind != HostKind::None) {
    out.append("//");
    url.username_begin_ = mark();
    out.append(record.username);
    url.username_end_ = mark();
    if (!record.password.empty()) out.push_back(':');
    url.password_begin_ = mark();
    out.append(record.password);
    url.password_end_ = mark();
    if (!record.username.empty() || !record.password.empty()) out.push_back('@');
    url.host_begin_ = mark();
    out.append(record.host);
    url.host_end_ = mark();
    url.port_ = record.port;
    if (record.port) {
      out.push_back(':');
      out.append(std::to_string(*record.port));
    }
  } else {
    url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ = mark();
    url.host_begin_ = url.host_end_ = mark();
    // Without a host, a path starting with an empty segment would read back as a host.
    if (!record.opaque_path && record.path.starts_with("//")) out.append("/.");
  }
  url.opaque_path_ = record.opaque_path;
  url.path_begin_ = mark();
  out.append(record.path);
  url.path_end_ = mark();
  if (record.query) {
    out.push_back('?');
    url.query_begin_ = mark();
    out.append(*record.query);
  }
  if (record.fragment) {
    out.push_back('#');
    url.fragment_begin_ = mark();
    out.append(*record.fragment);
  }
  return url;
}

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
