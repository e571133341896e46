// The Url's component getters, its origin and the query helpers.

#include "lurdek/url/url.hpp"

#include "url_record.hpp"

namespace lurdek::url {

namespace {
// Callers pass offsets recorded by build, with begin <= end <= href_.size().
std::string_view slice(const std::string& s, std::uint32_t begin, std::uint32_t end) {
  return std::string_view(s).substr(begin, end - begin);
}
}  // namespace

std::string_view Url::scheme() const { return slice(href_, 0, scheme_end_); }
std::string_view Url::username() const { return slice(href_, username_begin_, username_end_); }
std::string_view Url::password() const { return slice(href_, password_begin_, password_end_); }

std::optional<std::string_view> Url::host() const {
  if (host_kind_ == HostKind::None) return std::nullopt;
  return slice(href_, host_begin_, host_end_);
}

std::string_view Url::path() const { return slice(href_, path_begin_, path_end_); }

std::optional<std::string_view> Url::query() const {
  if (!query_begin_) return std::nullopt;
  // The query ends just before the "#" that sits one byte ahead of fragment_begin_, hence the
  // minus one; without a fragment it runs to the end of href_.
  const std::uint32_t end = fragment_begin_ ? *fragment_begin_ - 1 : static_cast<std::uint32_t>(href_.size());
  return slice(href_, *query_begin_, end);
}

std::optional<std::string_view> Url::fragment() const {
  if (!fragment_begin_) return std::nullopt;
  return std::string_view(href_).substr(*fragment_begin_);
}

bool Url::is_special() const { return detail::is_special_scheme(scheme()); }

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    // A blob URL's origin is that of the URL in its path, for http(s) only.
    auto inner = parse(path());
    // An inner URL with any other scheme, or a path that does not parse, gives the opaque origin
    // "null".
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (s == "ftp" || s == "http" || s == "https" || s == "ws" || s == "wss") {
    return std::string(s) + "://" + host_and_port();
  }
  return "null";
}

std::string Url::protocol() const { return std::string(scheme()) + ":"; }

std::string Url::host_and_port() const {
  if (host_kind_ == HostKind::None) return "";
  std::string out(*host());
  if (port_) {
    out.push_back(':');
    out.append(std::to_string(*port_));
  }
  return out;
}

std::string Url::hostname() const { return std::string(host().value_or("")); }
std::string Url::port_text() const { return port_ ? std::to_string(*port_) : std::string(); }
std::string Url::pathname() const { return std::string(path()); }

std::string Url::search() const {
  auto q = query();
  // An empty query ("x?") gives "" just like no query, so search() cannot tell the two apart;
  // query() can.
  if (!q || q->empty()) return {};
  std::string out = "?";
  out.append(*q);
  return out;
}

std::string Url::hash() const {
  auto f = fragment();
  if (!f || f->empty()) return {};
  std::string out = "#";
  out.append(*f);
  return out;
}

Url Url::without_query_and_fragment() const {
  Url copy = *this;
  // Cutting href_ at path_end_ drops "?query#fragment"; every other offset lies before that point
  // and stays valid.
  copy.href_.resize(path_end_);
  copy.query_begin_.reset();
  copy.fragment_begin_.reset();
  return copy;
}

void Url::append_query_pairs(const std::vector<QueryPair>& pairs) {
  if (pairs.empty()) return;
  const std::string addition = serialize_form_urlencoded(pairs);
  const std::optional<std::string_view> old_query = query();
  std::string fragment_part;
  // Starts one byte early so the "#" travels with the fragment text.
  if (fragment_begin_) fragment_part = href_.substr(*fragment_begin_ - 1);
  const bool had_query = old_query.has_value();
  // An existing but empty query gets no "&": "x?" plus a=1 becomes "x?a=1".
  const bool needs_ampersand = old_query && !old_query->empty();
  // Truncates to the end of the query, or of href_, so the addition lands before any fragment.
  href_.resize(fragment_begin_ ? *fragment_begin_ - 1 : href_.size());
  if (!had_query) {
    href_.push_back('?');
    query_begin_ = static_cast<std::uint32_t>(href_.size());
  }
  if (needs_ampersand) href_.push_back('&');
  href_.append(addition);
  if (fragment_begin_) {
    // The fragment now begins one past the "#" that fragment_part puts back at the current end.
    fragment_begin_ = static_cast<std::uint32_t>(href_.size() + 1);
    href_.append(fragment_part);
  }
}

std::vector<QueryPair> Url::query_pairs() const {
  auto q = query();
  // No query gives no pairs; an empty query also yields none through parse_form_urlencoded.
  if (!q) return {};
  return parse_form_urlencoded(*q);
}

}  // namespace lurdek::url
